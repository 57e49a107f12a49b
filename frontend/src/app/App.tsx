import { useEffect, useRef, useState } from "react";
import { incomingTool, subscribeIncoming } from "../commands";
import { ClaudeDesktopPage, type DesktopSlots } from "../pages/ClaudeDesktopPage";
import { ToolConfigPage } from "../pages/ToolConfigPage";
import { createDraftSlots } from "./drafts";
import type { FirstStart } from "./firstStart";
import { FIRST_TAB, type TabValue } from "./tabs";

export function App({ first }: { first?: FirstStart } = {}) {
  const [tab, setTab] = useState<TabValue>(FIRST_TAB);
  const drafts = useRef(createDraftSlots()).current;
  const desktopSlots = useRef<DesktopSlots>({}).current;

  // A link that arrived (at start or later) opens the tab it is meant for.
  const [routing] = useState(() => first?.takeRouting());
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
    const unsubscribe = routing ? routing.attach(route) : subscribeIncoming(route);
    return () => {
      alive = false;
      unsubscribe();
    };
  }, [routing]);

  if (tab === "claude-desktop") return <ClaudeDesktopPage onTabChange={setTab} slots={desktopSlots} />;
  return <ToolConfigPage key={tab} tool={tab} onTabChange={setTab} drafts={drafts} first={first} />;
}
