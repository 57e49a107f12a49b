import type { ComponentType } from "react";
import type { IncomingTarget } from "../commands";
import { ChatGptMark, ClaudeCodeMark, ClaudeMark } from "../icons/marks";

export type TabValue = IncomingTarget;

// The tab the window opens on.
export const FIRST_TAB = "codex" satisfies TabValue;

export interface TabInfo {
  value: TabValue;
  label: string;
  Icon: ComponentType<{ size?: number; className?: string }>;
  iconClass?: string;
}

export const TABS: readonly TabInfo[] = [
  { value: "codex", label: "ChatGPT", Icon: ChatGptMark, iconClass: "chatgpt-icon" },
  { value: "claude", label: "Claude Code", Icon: ClaudeCodeMark },
  { value: "claude-desktop", label: "Claude 桌面版", Icon: ClaudeMark },
];

export function tabInfo(value: TabValue): TabInfo {
  return TABS.find((tab) => tab.value === value)!;
}

export function neighbourTab(value: TabValue, step: 1 | -1): TabValue {
  const index = TABS.findIndex((tab) => tab.value === value);
  return TABS[(index + step + TABS.length) % TABS.length].value;
}
