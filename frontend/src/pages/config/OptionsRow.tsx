import { type FocusEvent, type KeyboardEvent, type ReactNode } from "react";

export type TooltipName = "provider" | "transport" | "speed";

interface Segment {
  value: string;
  label: string;
}

interface SegmentGroupProps {
  id: string;
  name: TooltipName;
  title: string;
  segments: readonly Segment[];
  value: string | null;
  disabled: boolean;
  busy: boolean;
  // Whether the group itself is in the focus order.
  focusable: boolean;
  tooltip: TooltipName | null;
  onTooltip: (name: TooltipName | null) => void;
  onChoose: (value: string) => void;
}

// A labelled radio group drawn as segments, with its tooltip on hover or focus.
function SegmentGroup({ id, name, title, segments, value, disabled, busy, focusable, tooltip, onTooltip, onChoose }: SegmentGroupProps) {
  const tooltipId = `${name}-tooltip`;
  const shown = tooltip === name;
  const index = segments.findIndex((segment) => segment.value === value);
  const leave = (event: FocusEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null) && shown) onTooltip(null);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Escape" && shown) onTooltip(null);
  };
  return (
    <div className="option-group">
      <div
        id={id}
        role="radiogroup"
        aria-label={title}
        className="segmented"
        data-index={index >= 0 ? index : undefined}
        data-channel={value ?? undefined}
        aria-disabled={disabled || undefined}
        aria-busy={busy || undefined}
        aria-describedby={shown ? tooltipId : undefined}
        tabIndex={focusable ? 0 : undefined}
        onMouseEnter={() => onTooltip(name)}
        onMouseLeave={() => shown && onTooltip(null)}
        onFocus={() => onTooltip(name)}
        onBlur={leave}
        onKeyDown={onKeyDown}
      >
        {index >= 0 ? <span className="segmented-highlight" aria-hidden="true" /> : null}
        {segments.map((segment) => (
          <label key={segment.value}>
            <input
              type="radio"
              name={id}
              value={segment.value}
              checked={segment.value === value}
              disabled={disabled}
              onChange={() => onChoose(segment.value)}
            />
            {segment.label}
          </label>
        ))}
        {shown ? (
          <span id={tooltipId} role="tooltip" className="tooltip">
            {title}
          </span>
        ) : null}
      </div>
    </div>
  );
}

// What stays the same of each group: its element id, title and segments.
const GROUPS: Record<TooltipName, Pick<SegmentGroupProps, "id" | "title" | "segments">> = {
  provider: {
    id: "model-channel",
    title: "提供商",
    segments: [
      { value: "api", label: "API" },
      { value: "official", label: "官方" },
    ],
  },
  transport: {
    id: "transport-protocol",
    title: "传输协议",
    segments: [
      { value: "ws", label: "WS" },
      { value: "http", label: "HTTP" },
    ],
  },
  speed: {
    id: "speed",
    title: "速度",
    segments: [
      { value: "standard", label: "标准" },
      { value: "fast", label: "Fast" },
    ],
  },
};

type GroupState = Pick<SegmentGroupProps, "name" | "value" | "disabled" | "busy" | "focusable" | "onChoose">;

export interface OptionsRowProps {
  disabled: boolean;
  keep: boolean;
  channel: string;
  websockets: boolean;
  hasBaseUrl: boolean;
  speed: string | null;
  channelBusy: boolean;
  transportBusy: boolean;
  speedBusy: boolean;
  tooltip: TooltipName | null;
  onTooltip: (name: TooltipName | null) => void;
  onKeep: (on: boolean) => void;
  onChannel: (channel: string) => void;
  onTransport: (websockets: boolean) => void;
  onSpeed: (speed: string) => void;
}

// The Codex page's four options: keep the official login, provider,
// transport and speed.
export function OptionsRow(props: OptionsRowProps): ReactNode {
  const { disabled, tooltip, onTooltip } = props;
  const groups: GroupState[] = [
    { name: "provider", value: props.channel, disabled, busy: props.channelBusy, focusable: true, onChoose: props.onChannel },
    {
      name: "transport",
      value: props.websockets ? "ws" : "http",
      disabled: disabled || !props.hasBaseUrl,
      busy: props.transportBusy,
      focusable: !props.hasBaseUrl,
      onChoose: (value) => props.onTransport(value === "ws"),
    },
    { name: "speed", value: props.speed, disabled, busy: props.speedBusy, focusable: false, onChoose: props.onSpeed },
  ];
  return (
    <div id="action-options" className="option-controls">
      <label className="check-option">
        <input
          type="checkbox"
          id="keep-official-login"
          checked={props.keep}
          disabled={disabled}
          onChange={(event) => props.onKeep(event.currentTarget.checked)}
        />
        保留官方登录
      </label>
      {groups.map((group) => (
        <SegmentGroup key={group.name} {...GROUPS[group.name]} {...group} tooltip={tooltip} onTooltip={onTooltip} />
      ))}
    </div>
  );
}
