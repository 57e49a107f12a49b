import type { CheckResult, Inspection, Tool } from "../commands";
import type { Edits } from "./edits";

// The fields of a tool page's form that the user can edit (a tier's "" is
// "跟随所选模型").
export interface ToolFields {
  apiKey: string;
  baseUrl: string;
  model: string;
  keep: boolean;
  opus: string;
  sonnet: string;
  haiku: string;
}

// What a tool page keeps while another tab is open (memory only): the user's
// edits and the read they were made over. When the tab comes back the edits
// are laid over a fresh read; every other field shows the file as it is then.
export interface ToolDraft {
  edits: Edits<ToolFields>;
  // A stored address off the built-in relays that the page was showing.
  shownFileAddress: string | null;
  expanded: boolean;
  inspection: Inspection | null;
  matching: CheckResult | null;
  preview: string;
  previewError: string;
}

export interface DraftSlots {
  get(tool: Tool): ToolDraft | undefined;
  set(tool: Tool, draft: ToolDraft): void;
}

export function createDraftSlots(): DraftSlots {
  const slots = new Map<Tool, ToolDraft>();
  return {
    get: (tool) => slots.get(tool),
    set: (tool, draft) => void slots.set(tool, draft),
  };
}
