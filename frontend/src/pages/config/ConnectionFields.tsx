import { useRef, type RefObject } from "react";
import { CloseIcon, EyeIcon, EyeOffIcon } from "../../icons/icons";

export interface KeyFieldProps {
  value: string;
  shown: boolean;
  required: boolean;
  disabled: boolean;
  placeholder?: string;
  invalid?: boolean;
  // The element that says what is wrong, while invalid.
  helpId?: string;
  inputRef?: RefObject<HTMLInputElement | null>;
  onChange: (value: string) => void;
  onToggleShown: () => void;
  onClear: () => void;
}

// The API key input with its show/hide and clear buttons.
export function KeyField({ value, shown, required, disabled, placeholder, invalid = false, helpId, inputRef, onChange, onToggleShown, onClear }: KeyFieldProps) {
  const ownInput = useRef<HTMLInputElement>(null);
  const input = inputRef ?? ownInput;
  return (
    <>
      <label className="field-label" htmlFor="key">
        API 密钥
      </label>
      <div className="picker-field key-field">
        <input
          id="key"
          ref={input}
          // Preact's input types tie each `type` to its own props; the field
          // switches between these two, which take the same ones.
          type={(shown ? "text" : "password") as "text"}
          value={value}
          required={required}
          autoComplete="off"
          spellcheck={false}
          disabled={disabled}
          placeholder={placeholder}
          aria-invalid={invalid || undefined}
          aria-describedby={invalid ? helpId : undefined}
          onChange={(event) => onChange(event.currentTarget.value)}
        />
        <div className="field-buttons">
          <button
            type="button"
            id="toggle-key"
            className="icon-button field-button"
            aria-label={shown ? "隐藏密钥" : "显示密钥"}
            aria-pressed={shown}
            disabled={disabled || value === ""}
            onClick={onToggleShown}
          >
            {shown ? <EyeOffIcon /> : <EyeIcon />}
          </button>
          <button
            type="button"
            id="clear-key"
            className="icon-button field-button"
            aria-label="清空输入的密钥"
            disabled={disabled || value === ""}
            onClick={() => {
              // The button is disabled with the field empty: the focus goes on into the field.
              onClear();
              input.current?.focus({ preventScroll: true });
            }}
          >
            <CloseIcon />
          </button>
        </div>
      </div>
    </>
  );
}

export interface ModelLabelRowProps {
  refreshing: boolean;
  refreshingText: string;
  disabled: boolean;
  title?: string;
  busy?: boolean;
  onRefresh: () => void;
}

// The model field's label with the button that fetches the relay's models again.
export function ModelLabelRow({ refreshing, refreshingText, disabled, title, busy, onRefresh }: ModelLabelRowProps) {
  return (
    <div className="label-row">
      <label className="label" htmlFor="model">
        模型
      </label>
      <button type="button" id="refresh-models" className="text-button" title={title} aria-busy={busy} disabled={disabled} onClick={onRefresh}>
        {refreshing ? refreshingText : "刷新"}
      </button>
    </div>
  );
}
