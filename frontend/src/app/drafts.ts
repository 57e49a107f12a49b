import type { CheckResult, Inspection, Mapping, Tool } from "../commands";

// What a tool page keeps while another tab is open (memory only).
export interface ToolDraft {
  apiKey: string;
  // The user has edited the key field since a stored key was laid on it.
  keyEdited: boolean;
  // The address the stored key belongs to (null: no stored key; "": none).
  // Until a fresh summary answers, an untouched key goes nowhere else.
  savedAddress: string | null;
  baseUrl: string;
  model: string;
  speed: string | null;
  mapping: Mapping;
  keep: boolean;
  selectedChannel: string | null;
  expanded: boolean;
  inspection: Inspection | null;
  matching: CheckResult | null;
  preview: string;
  previewError: string;
}

export type DraftFields = Pick<ToolDraft, "apiKey" | "keyEdited" | "savedAddress" | "baseUrl" | "model" | "speed" | "mapping" | "keep" | "selectedChannel" | "expanded">;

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

// Lays a draft over the fields that a fresh summary produced: the typed values
// come back; the selected channel only while the summary names the same file.
// A key the user did not edit is the stored one, and the file may have changed
// while the tab was away: it follows the summary, with the address it belongs to.
export function layDraftOver(applied: DraftFields, draft: ToolDraft, summary: Inspection): DraftFields {
  const sameFile = (draft.inspection?.file ?? null) === (summary.file ?? null);
  const key = draft.keyEdited ? draft : applied;
  return {
    apiKey: key.apiKey,
    keyEdited: key.keyEdited,
    savedAddress: applied.savedAddress,
    baseUrl: draft.baseUrl,
    model: draft.model,
    speed: draft.speed,
    mapping: draft.mapping,
    keep: draft.keep,
    expanded: draft.expanded,
    selectedChannel: sameFile ? draft.selectedChannel : applied.selectedChannel,
  };
}
