import { Listbox, ListboxButton, ListboxOption, ListboxOptions } from "@headlessui/react";
import type { KeyboardEvent } from "react";
import { CheckIcon, ChevronDownIcon } from "../icons/icons";
import { useInsideModal } from "./Modal";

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

export const MENU_ANCHOR = { to: "bottom start", gap: 6, padding: 8 } as const;

// The listbox widget lets Enter on its button submit a form; here Enter opens
// the menu like Space does.
function openOnEnter(event: KeyboardEvent<HTMLButtonElement>) {
  if (event.key !== "Enter" || event.currentTarget.getAttribute("aria-expanded") === "true") return;
  event.preventDefault();
  event.currentTarget.dispatchEvent(new window.KeyboardEvent("keydown", { key: " ", code: "Space", bubbles: true }));
}

export function SelectControl({ id, value, disabled = false, choices, onChange, label }: SelectControlProps) {
  const insideModal = useInsideModal();
  const current = value ?? choices[0]?.value ?? "";
  const shown = choices.find((choice) => choice.value === current) ?? choices[0];

  return (
    <Listbox
      value={current}
      disabled={disabled}
      onChange={(next: string) => {
        if (next !== current) onChange({ target: { value: next } });
      }}
    >
      <ListboxButton
        id={id}
        className="select-trigger"
        aria-label={label ?? id}
        value={current}
        data-value={current}
        onKeyDown={openOnEnter}
      >
        <span className="select-label">{shown?.label ?? ""}</span>
        <ChevronDownIcon className="select-chevron" />
      </ListboxButton>
      <ListboxOptions anchor={MENU_ANCHOR} modal={false} portal className="select-menu" data-in-modal={insideModal || undefined}>
        {choices.map((choice) => (
          <ListboxOption key={choice.value} value={choice.value} disabled={choice.disabled} className="select-option">
            <span className="option-text">{choice.label}</span>
            {choice.value === current ? <CheckIcon className="option-check" /> : null}
          </ListboxOption>
        ))}
      </ListboxOptions>
    </Listbox>
  );
}
