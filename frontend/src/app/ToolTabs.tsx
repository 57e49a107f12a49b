import type { KeyboardEvent } from "react";
import { neighbourTab, TABS, type TabValue } from "./tabs";

export interface ToolTabsProps {
  active: TabValue;
  onChange: (tab: TabValue) => void;
  disabled?: boolean;
}

// The tab a key moves to (the arrows go round, Home and End to either end),
// or null for any other key.
function tabForKey(key: string, value: TabValue): TabValue | null {
  switch (key) {
    case "ArrowLeft":
      return neighbourTab(value, -1);
    case "ArrowRight":
      return neighbourTab(value, 1);
    case "Home":
      return TABS[0].value;
    case "End":
      return TABS[TABS.length - 1].value;
    default:
      return null;
  }
}

// One Tab stop for the whole list (the active tab; the keys move within it),
// as the WAI-ARIA tabs pattern has it. A key that moves also activates.
export function ToolTabs({ active, onChange, disabled = false }: ToolTabsProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, value: TabValue) => {
    const next = tabForKey(event.key, value);
    if (next === null) return;
    event.preventDefault();
    onChange(next);
  };
  return (
    <div className="tool-tabs" role="tablist" aria-label="选择工具">
      {TABS.map(({ value, label, Icon, iconClass }) => {
        const selected = value === active;
        return (
          <button
            key={value}
            type="button"
            role="tab"
            id={`${value}-tab`}
            className="tool-tab"
            aria-selected={selected}
            aria-controls={selected ? `${value}-panel` : undefined}
            tabIndex={selected ? 0 : -1}
            disabled={disabled}
            onClick={() => onChange(value)}
            onKeyDown={(event) => onKeyDown(event, value)}
          >
            <Icon size={16} className={["agent-icon", iconClass].filter(Boolean).join(" ")} />
            <span>{label}</span>
          </button>
        );
      })}
    </div>
  );
}
