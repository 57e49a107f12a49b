import { PickerField } from "../controls/PickerField";
import { ModelPicker } from "../pickers/ModelPicker";
import { relaySettings } from "../shell/bridge";

// The relay origins the shell hands the page, the maker's own first.
export function relayOrigins(): readonly string[] {
  return relaySettings().origins;
}

export interface FieldProps {
  value: string;
  disabled: boolean;
  onChange: (value: string) => void;
}

// "API 地址" in its plain form: the origins without "/v1", no clear button, not required.
export function DesktopAddressPicker({ value, disabled, onChange }: FieldProps) {
  return (
    <PickerField
      id="base-url"
      label="API 地址"
      toggleLabel="选择 API 地址"
      type="url"
      filterOptions
      value={value}
      options={relayOrigins()}
      disabled={disabled}
      required={false}
      onChange={onChange}
    />
  );
}

export function DesktopModelPicker({ value, disabled, onChange, models }: FieldProps & { models: readonly string[] }) {
  return <ModelPicker value={value} models={models} disabled={disabled} required={false} onChange={onChange} />;
}
