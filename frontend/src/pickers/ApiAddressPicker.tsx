import { useCallback, useRef, useState } from "react";
import { measureApiAddresses, type AddressLatencies } from "../commands";
import { PickerField } from "../controls/PickerField";
import { builtinRelayOrigins, codexAddress, rankApiAddresses } from "./relayOrigins";

export interface ApiAddressPickerProps {
  id: string;
  codex?: boolean;
  clearId?: string;
  value: string;
  disabled?: boolean;
  required?: boolean;
  onChange: (value: string) => void;
}

function latencyText(latencies: AddressLatencies | null, origin: string): string {
  if (latencies === null) return "测速中…";
  const value = latencies[origin];
  return typeof value === "number" ? `${value} ms` : "不可达";
}

// The "API 地址" field: free text plus the built-in relay addresses with their
// measured latency, and "一键选择", which takes the best one.
export function ApiAddressPicker({ id, codex = false, clearId, value, disabled = false, required = true, onChange }: ApiAddressPickerProps) {
  const [latencies, setLatencies] = useState<AddressLatencies | null>(null);
  const [picking, setPicking] = useState(false);
  const [allUnreachable, setAllUnreachable] = useState(false);
  const inFlight = useRef<Promise<AddressLatencies> | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const latest = useRef({ value, disabled, onChange });
  latest.current = { value, disabled, onChange };

  const origins = builtinRelayOrigins();
  const ranked = latencies === null ? [...origins] : rankApiAddresses(latencies, origins);
  const form = useCallback((origin: string) => (codex ? codexAddress(origin) : origin), [codex]);
  const originOf = new Map(origins.map((origin) => [form(origin), origin]));

  // One measurement at a time: a second request waits for the one in flight.
  const measure = useCallback((): Promise<AddressLatencies> => {
    if (inFlight.current) return inFlight.current;
    setLatencies(null);
    setAllUnreachable(false);
    const request = measureApiAddresses()
      .then((answer) => answer ?? {}, () => ({}) as AddressLatencies)
      .then((answer) => {
        setLatencies(answer);
        inFlight.current = null;
        return answer;
      });
    inFlight.current = request;
    return request;
  }, []);

  const pick = async () => {
    const noted = latest.current.value;
    // The button is disabled while it measures: the focus waits in the field.
    input.current?.focus({ preventScroll: true });
    setPicking(true);
    const answer = await measure();
    setPicking(false);
    const best = rankApiAddresses(answer, builtinRelayOrigins())[0];
    if (best === undefined || typeof answer[best] !== "number") {
      setAllUnreachable(true);
      return;
    }
    const candidate = form(best);
    const now = latest.current;
    // An address typed during the measurement is never overwritten.
    if (!now.disabled && now.value === noted && now.value !== candidate) now.onChange(candidate);
  };

  return (
    <div className="api-address-row">
      <PickerField
        id={id}
        label="API 地址"
        toggleLabel="选择 API 地址"
        type="url"
        filterOptions
        clearId={clearId}
        value={value}
        options={ranked.map(form)}
        disabled={disabled}
        required={required}
        onChange={onChange}
        onOpen={() => void measure()}
        optionDetail={(option) => latencyText(latencies, originOf.get(option) ?? option)}
        inputRef={input}
      />
      <button
        type="button"
        className="secondary api-address-speed"
        aria-controls={id}
        aria-busy={picking}
        disabled={disabled || picking}
        onClick={() => void pick()}
      >
        {picking ? "测速中…" : allUnreachable ? "均不可达" : "一键选择"}
      </button>
    </div>
  );
}
