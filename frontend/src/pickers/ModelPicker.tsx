import { PickerField } from "../controls/PickerField";

export interface ModelPickerProps {
  value: string;
  models: readonly string[];
  disabled?: boolean;
  required?: boolean;
  onChange: (value: string) => void;
}

// The "模型" field: free text plus the relay's model list; a typed model that
// is not in the list is offered first.
export function ModelPicker({ value, models, disabled, required, onChange }: ModelPickerProps) {
  return (
    <PickerField
      id="model"
      label="模型"
      toggleLabel="选择模型"
      helpId="models-help"
      value={value}
      options={models}
      disabled={disabled}
      required={required}
      onChange={onChange}
    />
  );
}
