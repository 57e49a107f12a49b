import { useMemo } from "react";
import { createToolCommands, type Tool } from "../commands";
import { PageHeader } from "../app/PageHeader";
import { StatusLine } from "../app/StatusLine";
import type { DraftSlots } from "../app/drafts";
import type { TabValue } from "../app/tabs";
import { ToolTabs } from "../app/ToolTabs";
import { useToolPage } from "../app/useToolPage";

export interface ToolConfigPageProps {
  tool: Tool;
  onTabChange: (tab: TabValue) => void;
  drafts: DraftSlots;
}

// The page of one tool: its own command set, its start order and action
// runner, the header with the tool tabs and its tab panel.
export function ToolConfigPage({ tool, onTabChange, drafts }: ToolConfigPageProps) {
  const commands = useMemo(() => createToolCommands(tool), [tool]);
  const page = useToolPage(tool, commands, drafts);

  return (
    <div className="page" data-tool={tool} data-starting={page.starting || undefined} data-busy={page.busy || undefined}>
      <PageHeader toolbar={<ToolTabs active={tool} onChange={onTabChange} disabled={page.busy && !page.starting} />} />
      <main className="content">
        <section
          className="config-main"
          id={`${tool}-panel`}
          role="tabpanel"
          aria-labelledby={`${tool}-tab`}
          aria-busy={page.busy}
        />
      </main>
      <StatusLine status={page.status} success={page.statusSuccess} onClose={() => page.setStatus("")} />
    </div>
  );
}
