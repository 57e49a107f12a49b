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

function sameMapping(a: Mapping, b: Mapping): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]) as Set<keyof Mapping>;
  return [...keys].every((tier) => (a[tier] ?? "") === (b[tier] ?? ""));
}

// Lays a draft over the fields that a fresh summary produced (`applied`).
// The file may have changed while the tab was away, so only what the user
// changed comes back: a field the draft holds as the draft's own summary gave
// it (`before`) follows the fresh summary, and so does a key the user did not
// edit, with the address it belongs to. The speed and the channel are written
// the moment they are switched: they are the file's, never a pending edit.
export function layDraftOver(applied: DraftFields, draft: ToolDraft, before: DraftFields): DraftFields {
  const key = draft.keyEdited ? draft : applied;
  const changed = <K extends keyof DraftFields>(name: K, same = (a: DraftFields[K], b: DraftFields[K]) => a === b) =>
    same(draft[name], before[name]) ? applied[name] : draft[name];
  return {
    apiKey: key.apiKey,
    keyEdited: key.keyEdited,
    savedAddress: applied.savedAddress,
    baseUrl: changed("baseUrl"),
    model: changed("model"),
    speed: applied.speed,
    mapping: changed("mapping", sameMapping),
    keep: changed("keep"),
    expanded: draft.expanded,
    selectedChannel: applied.selectedChannel,
  };
}
