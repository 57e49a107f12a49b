import { PageHeader } from "../app/PageHeader";
import { ToolTabs } from "../app/ToolTabs";
import type { TabValue } from "../app/tabs";

// Slots that the desktop page alone fills and reads; they outlive the page.
export interface DesktopSlots {
  draft?: unknown;
  installation?: unknown;
}

export interface ClaudeDesktopPageProps {
  onTabChange: (tab: TabValue) => void;
  slots: DesktopSlots;
}

// The Claude desktop tab: the header with the tool tabs and the tab's panel.
export function ClaudeDesktopPage({ onTabChange }: ClaudeDesktopPageProps) {
  return (
    <div className="page" data-tool="claude-desktop">
      <PageHeader toolbar={<ToolTabs active="claude-desktop" onChange={onTabChange} />} />
      <main className="content">
        <section className="desktop-main" id="claude-desktop-panel" role="tabpanel" aria-labelledby="claude-desktop-tab" />
      </main>
    </div>
  );
}
