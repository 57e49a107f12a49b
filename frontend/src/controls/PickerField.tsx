import { Combobox, ComboboxButton, ComboboxInput, ComboboxOption, ComboboxOptions } from "@headlessui/react";
import { useEffect, useId, useRef, useState } from "react";
import { CheckIcon, ChevronDownIcon, CloseIcon } from "../icons/icons";
import { MENU_ANCHOR } from "./SelectControl";

export interface PickerFieldProps {
  id: string;
  label: string;
  toggleLabel: string;
  helpId?: string;
  type?: string;
  clearId?: string;
  filterOptions?: boolean;
  value: string;
  options: readonly string[];
  disabled?: boolean;
  required?: boolean;
  onChange: (value: string) => void;
  onOpen?: () => void;
  optionDetail?: (option: string) => string | null | undefined;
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

// Reports each opening once and forgets the query whenever the list closes.
function OpenWatcher({ open, onOpen, onClosed }: { open: boolean; onOpen?: () => void; onClosed: () => void }) {
  const was = useRef(false);
  useEffect(() => {
    if (open && !was.current) onOpen?.();
    if (!open && was.current) onClosed();
    was.current = open;
  }, [open, onOpen, onClosed]);
  return null;
}

function PickerOption({ option, selected, detail }: { option: string; selected: boolean; detail?: string | null }) {
  const detailId = useId();
  const hasDetail = detail !== undefined && detail !== null && detail !== "";
  return (
    <ComboboxOption
      value={option}
      className="picker-option"
      aria-label={hasDetail ? option : undefined}
      aria-describedby={hasDetail ? detailId : undefined}
    >
      <span className="option-text">
        {option}
        {hasDetail ? (
          <span id={detailId} className="picker-option-detail">
            {detail}
          </span>
        ) : null}
      </span>
      {selected ? <CheckIcon className="option-check" /> : null}
    </ComboboxOption>
  );
}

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
}: PickerFieldProps) {
  const [query, setQuery] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const shown = pickerOptions(value, options, filterOptions, query);
  const resetQuery = useRef(() => setQuery("")).current;

  return (
    <Combobox
      value={value}
      disabled={disabled}
      onChange={(next: string | null) => {
        if (next !== null && next !== value) onChange(next);
      }}
    >
      {({ open }) => (
        <div className="picker-field">
          <OpenWatcher open={open} onOpen={onOpen} onClosed={resetQuery} />
          <ComboboxInput
            ref={inputRef}
            id={id}
            type={type}
            aria-label={label}
            aria-describedby={helpId}
            data-value={value}
            placeholder={`输入或选择${label}`}
            required={required}
            autoComplete="off"
            spellCheck={false}
            displayValue={() => value}
            onChange={(event) => {
              const typed = event.target.value;
              if (filterOptions) setQuery(typed.trim().toLowerCase());
              onChange(typed);
            }}
          />
          <div className="field-buttons">
            {clearId ? (
              <button
                type="button"
                id={clearId}
                className="field-button"
                aria-label={`清空 ${label}`}
                title={`清空 ${label}`}
                disabled={disabled || value === ""}
                onClick={() => {
                  setQuery("");
                  onChange("");
                  inputRef.current?.focus({ preventScroll: true });
                }}
              >
                <CloseIcon />
              </button>
            ) : null}
            <ComboboxButton id={`${id}-toggle`} className="field-button" aria-label={toggleLabel} title={toggleLabel}>
              <ChevronDownIcon />
            </ComboboxButton>
          </div>
          <ComboboxOptions anchor={MENU_ANCHOR} modal={false} portal className="select-menu picker-menu" aria-label={label}>
            {shown.map((option) => (
              <PickerOption key={option} option={option} selected={option === value} detail={optionDetail?.(option)} />
            ))}
            {filterOptions && shown.length === 0 ? (
              <ComboboxOption value={null} disabled className="picker-option picker-option--empty">
                <span className="option-text">{NO_MATCH_TEXT}</span>
              </ComboboxOption>
            ) : null}
          </ComboboxOptions>
        </div>
      )}
    </Combobox>
  );
}
