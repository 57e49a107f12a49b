import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { incomingTool, subscribeIncoming } from "../commands";
import { focusWhenEnabled, keepFocus } from "../controls/focusReturn";
import { ClaudeDesktopPage, type DesktopSlots } from "../pages/ClaudeDesktopPage";
import { ToolConfigPage } from "../pages/ToolConfigPage";
import { createDraftSlots } from "./drafts";
import type { FirstStart } from "./firstStart";
import { FIRST_TAB, type TabValue } from "./tabs";

export function App({ first }: { first?: FirstStart } = {}) {
  const [tab, setTab] = useState<TabValue>(FIRST_TAB);
  const drafts = useRef(createDraftSlots()).current;
  const desktopSlots = useRef<DesktopSlots>({}).current;

  useEffect(() => keepFocus(document.body), []);

  // The tab list goes with the page it sits in: when a tab had the focus, the
  // new page's active tab takes it, so the arrow keys move on from there.
  const focusTab = useRef<TabValue | null>(null);
  const changeTab = useCallback((next: TabValue) => {
    focusTab.current = document.activeElement?.getAttribute("role") === "tab" ? next : null;
    setTab(next);
  }, []);
  // The wait for a tab still disabled ends with the next tab change.
  useLayoutEffect(() => {
    const tabElement = focusTab.current === tab ? document.getElementById(`${tab}-tab`) : null;
    focusTab.current = null;
    return tabElement ? focusWhenEnabled(tabElement) : undefined;
  }, [tab]);

  // A link that arrived (at start or later) opens the tab it is meant for.
  const [routing] = useState(() => first?.takeRouting());
  useEffect(() => {
    let alive = true;
    const route = () => {
      incomingTool().then(
        (target) => {
          if (alive && target) changeTab(target);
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
  }, [routing, changeTab]);

  if (tab === "claude-desktop") return <ClaudeDesktopPage onTabChange={changeTab} slots={desktopSlots} />;
  return <ToolConfigPage key={tab} tool={tab} onTabChange={changeTab} drafts={drafts} first={first} />;
}
