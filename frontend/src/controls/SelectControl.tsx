import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { CheckIcon, ChevronDownIcon } from "../icons/icons";
import { MenuLayer, moveActive, useMenuPlacement } from "./MenuLayer";

export interface SelectChoice {
  value: string;
  label: string;
  disabled?: boolean;
}

export interface SelectChangeEvent {
  target: { value: string };
}

export interface SelectControlProps {
  id: string;
  value?: string | null;
  disabled?: boolean;
  choices: readonly SelectChoice[];
  onChange: (event: SelectChangeEvent) => void;
  label?: string;
}

const TYPEAHEAD_MS = 350;

// A drop-down list for a fixed set of choices (listbox pattern): the trigger
// opens it, the list takes the keys while open and gives the focus back.
export function SelectControl({ id, value, disabled = false, choices, onChange, label }: SelectControlProps) {
  const current = value ?? choices[0]?.value ?? "";
  const shown = choices.find((choice) => choice.value === current) ?? choices[0];
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const typed = useRef({ text: "", at: 0 });
  const listId = useId();
  const placement = useMenuPlacement(trigger, open);
  const disabledFlags = choices.map((choice) => Boolean(choice.disabled));

  useEffect(() => {
    if (open) list.current?.focus({ preventScroll: true });
  }, [open, placement]);

  useEffect(() => {
    if (active >= 0) list.current?.querySelector(`[data-index="${active}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const show = () => {
    if (disabled || choices.length === 0) return;
    const selected = choices.findIndex((choice) => choice.value === current && !choice.disabled);
    setActive(selected >= 0 ? selected : moveActive(disabledFlags, -1, "first"));
    setOpen(true);
  };

  const close = () => {
    setOpen(false);
    trigger.current?.focus({ preventScroll: true });
  };

  const choose = (index: number) => {
    const choice = choices[index];
    if (!choice || choice.disabled) return;
    close();
    if (choice.value !== current) onChange({ target: { value: choice.value } });
  };

  const onTriggerKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (["Enter", " ", "ArrowDown", "ArrowUp"].includes(event.key)) {
      event.preventDefault();
      show();
    }
  };

  const jumpTo = (letter: string) => {
    const now = Date.now();
    const run = now - typed.current.at > TYPEAHEAD_MS ? letter : typed.current.text + letter;
    typed.current = { text: run, at: now };
    const match = choices.findIndex((choice) => !choice.disabled && choice.label.toLowerCase().startsWith(run.toLowerCase()));
    if (match >= 0) setActive(match);
  };

  const onListKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const moves: Record<string, "next" | "previous" | "first" | "last"> = {
      ArrowDown: "next",
      ArrowUp: "previous",
      Home: "first",
      PageUp: "first",
      End: "last",
      PageDown: "last",
    };
    if (moves[event.key]) {
      setActive(moveActive(disabledFlags, active, moves[event.key]));
    } else if (event.key === "Enter" || event.key === " ") {
      choose(active);
    } else if (event.key === "Escape") {
      // Only the list closes, not a dialog around it.
      event.stopPropagation();
      close();
    } else if (event.key === "Tab") {
      setOpen(false);
      return;
    } else if (event.key.length === 1) {
      jumpTo(event.key);
    } else {
      return;
    }
    event.preventDefault();
  };

  return (
    <>
      <button
        type="button"
        ref={trigger}
        id={id}
        className="select-trigger"
        aria-label={label ?? id}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        value={current}
        data-value={current}
        disabled={disabled}
        onKeyDown={onTriggerKey}
        onClick={() => (open ? close() : show())}
      >
        <span className="select-label">{shown?.label ?? ""}</span>
        <ChevronDownIcon className="select-chevron" />
      </button>
      {open ? (
        <MenuLayer anchor={trigger}>
          <div
            ref={list}
            id={listId}
            role="listbox"
            tabIndex={-1}
            className="select-menu"
            style={placement ?? { position: "fixed", visibility: "hidden" }}
            aria-label={label ?? id}
            aria-activedescendant={active >= 0 ? `${listId}-${active}` : undefined}
            onKeyDown={onListKey}
            onBlur={(event) => {
              if (!event.currentTarget.contains(event.relatedTarget as Node | null) && event.relatedTarget !== trigger.current) setOpen(false);
            }}
          >
            {choices.map((choice, index) => (
              <div
                key={choice.value}
                id={`${listId}-${index}`}
                data-index={index}
                role="option"
                aria-selected={choice.value === current}
                aria-disabled={choice.disabled || undefined}
                data-focus={index === active || undefined}
                data-disabled={choice.disabled || undefined}
                className="select-option"
                onMouseMove={() => !choice.disabled && setActive(index)}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => choose(index)}
              >
                <span className="option-text">{choice.label}</span>
                {choice.value === current ? <CheckIcon className="option-check" /> : null}
              </div>
            ))}
          </div>
        </MenuLayer>
      ) : null}
    </>
  );
}
