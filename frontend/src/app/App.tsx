import { useEffect, useRef, useState } from "react";
import { incomingTool, subscribeIncoming } from "../commands";
import { ClaudeDesktopPage, type DesktopSlots } from "../pages/ClaudeDesktopPage";
import { ToolConfigPage } from "../pages/ToolConfigPage";
import { createDraftSlots } from "./drafts";
import type { TabValue } from "./tabs";

export function App() {
  const [tab, setTab] = useState<TabValue>("codex");
  const drafts = useRef(createDraftSlots()).current;
  const desktopSlots = useRef<DesktopSlots>({}).current;

  // A link that arrived (at start or later) opens the tab it is meant for.
  useEffect(() => {
    let alive = true;
    const route = () => {
      incomingTool().then(
        (target) => {
          if (alive && target) setTab(target);
        },
        () => undefined,
      );
    };
    route();
    const unsubscribe = subscribeIncoming(route);
    return () => {
      alive = false;
      unsubscribe();
    };
  }, []);

  if (tab === "claude-desktop") return <ClaudeDesktopPage onTabChange={setTab} slots={desktopSlots} />;
  return <ToolConfigPage key={tab} tool={tab} onTabChange={setTab} drafts={drafts} />;
}
