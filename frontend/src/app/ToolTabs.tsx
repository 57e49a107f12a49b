import type { KeyboardEvent } from "react";
import { neighbourTab, TABS, type TabValue } from "./tabs";

export interface ToolTabsProps {
  active: TabValue;
  onChange: (tab: TabValue) => void;
  disabled?: boolean;
}

export function ToolTabs({ active, onChange, disabled = false }: ToolTabsProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, value: TabValue) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    onChange(neighbourTab(value, event.key === "ArrowLeft" ? -1 : 1));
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
