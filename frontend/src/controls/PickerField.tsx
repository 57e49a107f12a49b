import { useEffect, useId, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { CheckIcon, ChevronDownIcon, CloseIcon } from "../icons/icons";
import { MenuLayer, moveActive, useMenuPlacement } from "./MenuLayer";

export interface PickerFieldProps {
  id: string;
  label: string;
  toggleLabel: string;
  helpId?: string;
  type?: "text" | "url";
  clearId?: string;
  filterOptions?: boolean;
  value: string;
  options: readonly string[];
  disabled?: boolean;
  required?: boolean;
  onChange: (value: string) => void;
  onOpen?: () => void;
  optionDetail?: (option: string) => string | null | undefined;
  inputRef?: RefObject<HTMLInputElement | null>;
}

export const NO_MATCH_TEXT = "没有匹配的预设地址";

export function pickerOptions(value: string, options: readonly string[], filterOptions: boolean, query: string): string[] {
  if (filterOptions) return options.filter((option) => option.toLowerCase().includes(query));
  const seen = new Set<string>();
  const shown: string[] = [];
  for (const option of [value, ...options]) {
    if (option.trim() === "" || seen.has(option)) continue;
    seen.add(option);
    shown.push(option);
  }
  return shown;
}

// Free text with a drop-down of presets (combobox pattern): the focus stays
// in the input; the list follows the keys while open.
export function PickerField({
  id,
  label,
  toggleLabel,
  helpId,
  type = "text",
  clearId,
  filterOptions = false,
  value,
  options,
  disabled = false,
  required = true,
  onChange,
  onOpen,
  optionDetail,
  inputRef,
}: PickerFieldProps) {
  const [query, setQuery] = useState("");
  const [open, setOpenState] = useState(false);
  const [active, setActive] = useState(-1);
  const field = useRef<HTMLDivElement>(null);
  const ownInput = useRef<HTMLInputElement>(null);
  const input = inputRef ?? ownInput;
  const listId = useId();
  const placement = useMenuPlacement(field, open);
  const shown = pickerOptions(value, options, filterOptions, query);
  const noMatch = filterOptions && shown.length === 0;
  const latestOnOpen = useRef(onOpen);
  latestOnOpen.current = onOpen;

  const setOpen = (next: boolean) => {
    if (next === open) return;
    setOpenState(next);
    setActive(-1);
    if (next) latestOnOpen.current?.();
    else setQuery("");
  };

  useEffect(() => {
    if (disabled) setOpenState(false);
  }, [disabled]);

  useEffect(() => {
    if (active >= 0) document.getElementById(`${listId}-${active}`)?.scrollIntoView?.({ block: "nearest" });
  }, [active, listId]);

  const take = (option: string) => {
    setOpen(false);
    if (option !== value) onChange(option);
  };

  const disabledFlags = shown.map(() => false);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const key = event.key;
    if (key === "ArrowDown" || key === "ArrowUp") {
      event.preventDefault();
      if (!open) {
        setOpen(true);
        return;
      }
      setActive(moveActive(disabledFlags, active < 0 && key === "ArrowUp" ? shown.length : active, key === "ArrowDown" ? "next" : "previous"));
    } else if (open && (key === "Home" || key === "PageUp" || key === "End" || key === "PageDown")) {
      event.preventDefault();
      setActive(moveActive(disabledFlags, active, key === "Home" || key === "PageUp" ? "first" : "last"));
    } else if (key === "Enter" && open) {
      // Enter in an open list never submits the form.
      event.preventDefault();
      if (active >= 0 && shown[active] !== undefined) take(shown[active]);
      else setOpen(false);
    } else if (key === "Escape" && open) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    } else if (key === "Tab" && open) {
      if (active >= 0 && shown[active] !== undefined) take(shown[active]);
      else setOpen(false);
    }
  };

  return (
    <div className="picker-field" ref={field}>
      <input
        ref={input}
        id={id}
        type={type}
        role="combobox"
        // Preact's input types want a `list` on a combobox; ours has its own.
        list={undefined}
        aria-label={label}
        aria-describedby={helpId}
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open && active >= 0 ? `${listId}-${active}` : undefined}
        data-value={value}
        placeholder={`输入或选择${label}`}
        required={required}
        autoComplete="off"
        spellcheck={false}
        disabled={disabled}
        value={value}
        onChange={(event) => {
          const typed = event.currentTarget.value;
          if (filterOptions) setQuery(typed.trim().toLowerCase());
          setOpen(true);
          setActive(-1);
          onChange(typed);
        }}
        onKeyDown={onKeyDown}
        onBlur={(event) => {
          if (!field.current?.contains(event.relatedTarget as Node | null)) setOpen(false);
        }}
      />
      <div className="field-buttons">
        {clearId ? (
          <button
            type="button"
            id={clearId}
            className="icon-button field-button"
            aria-label={`清空 ${label}`}
            title={`清空 ${label}`}
            disabled={disabled || value === ""}
            onClick={() => {
              setQuery("");
              onChange("");
              input.current?.focus({ preventScroll: true });
            }}
          >
            <CloseIcon />
          </button>
        ) : null}
        <button
          type="button"
          id={`${id}-toggle`}
          className="icon-button field-button"
          aria-label={toggleLabel}
          title={toggleLabel}
          tabIndex={-1}
          disabled={disabled}
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => {
            input.current?.focus({ preventScroll: true });
            setOpen(!open);
          }}
        >
          <ChevronDownIcon />
        </button>
      </div>
      {open ? (
        <MenuLayer anchor={field}>
          <div
            id={listId}
            role="listbox"
            aria-label={label}
            className="select-menu picker-menu"
            style={placement ?? { position: "fixed", visibility: "hidden" }}
            onMouseDown={(event) => event.preventDefault()}
          >
            {shown.map((option, index) => (
              <PickerOption
                key={option}
                id={`${listId}-${index}`}
                option={option}
                selected={option === value}
                active={index === active}
                detail={optionDetail?.(option)}
                onPoint={() => setActive(index)}
                onTake={() => take(option)}
              />
            ))}
            {noMatch ? (
              <div role="option" aria-disabled="true" aria-selected={false} data-disabled="" className="picker-option picker-option--empty">
                <span className="option-text">{NO_MATCH_TEXT}</span>
              </div>
            ) : null}
          </div>
        </MenuLayer>
      ) : null}
    </div>
  );
}

interface PickerOptionProps {
  id: string;
  option: string;
  selected: boolean;
  active: boolean;
  detail?: string | null;
  onPoint: () => void;
  onTake: () => void;
}

function PickerOption({ id, option, selected, active, detail, onPoint, onTake }: PickerOptionProps) {
  const hasDetail = detail !== undefined && detail !== null && detail !== "";
  return (
    <div
      id={id}
      role="option"
      aria-selected={selected}
      aria-label={hasDetail ? option : undefined}
      aria-describedby={hasDetail ? `${id}-detail` : undefined}
      data-focus={active || undefined}
      className="picker-option"
      onMouseMove={onPoint}
      onClick={onTake}
    >
      <span className="option-text">
        {option}
        {hasDetail ? (
          <span id={`${id}-detail`} className="picker-option-detail">
            {detail}
          </span>
        ) : null}
      </span>
      {selected ? <CheckIcon className="option-check" /> : null}
    </div>
  );
}
