import type { TabInfo } from "../../app/tabs";
import { SlidersIcon } from "../../icons/icons";

export interface FormHeadingProps {
  tab: TabInfo;
  className: string;
  toggleId?: string;
  toggleClassName?: string;
  // The id of the section the toggle opens and closes.
  controls: string;
  expanded: boolean;
  onToggle: () => void;
}

// A configuration form's title with the toggle of its further settings.
export function FormHeading({ tab, className, toggleId, toggleClassName, controls, expanded, onToggle }: FormHeadingProps) {
  return (
    <div className={className}>
      <h1 className="page-title">
        <tab.Icon size={26} className={["agent-icon", tab.iconClass].filter(Boolean).join(" ")} />
        配置 {tab.label}
      </h1>
      <button
        type="button"
        id={toggleId}
        className={["text-button", toggleClassName].filter(Boolean).join(" ")}
        aria-expanded={expanded}
        aria-controls={controls}
        onClick={onToggle}
      >
        <SlidersIcon />
        {expanded ? "更少设置" : "更多设置"}
      </button>
    </div>
  );
}
