import type { Inspection, Mapping, Tool } from "../../commands";
import { builtinRelayOrigins, codexAddress, isKnownRelayAddress } from "../../pickers/relayOrigins";

export const DEFAULT_MODEL: Record<Tool, string> = { codex: "gpt-6-astra", claude: "claude-sonnet-4-6" };

export function defaultAddress(tool: Tool): string {
  const first = builtinRelayOrigins()[0] ?? "";
  return tool === "codex" ? codexAddress(first) : first;
}

export type Speed = "standard" | "fast";

// An unrecognised service tier gives no speed: neither segment is selected
// and no speed is sent until the user picks one.
export function speedFromServiceTier(tier: string | null | undefined): Speed | null {
  if (tier === undefined || tier === null || tier === "" || tier === "auto" || tier === "default") return "standard";
  if (tier === "fast" || tier === "priority") return "fast";
  return null;
}

// A path without the extended-length prefix.
export function displayPath(path: string | null | undefined): string {
  if (!path) return "";
  if (path.startsWith("\\\\?\\UNC\\")) return `\\\\${path.slice(8)}`;
  if (/^\\\\\?\\[A-Za-z]:\\/.test(path)) return path.slice(4);
  return path;
}

export const TIERS = ["opus", "sonnet", "haiku"] as const;
export type Tier = (typeof TIERS)[number];

// The summary's tiers that are set and differ from its main model.
export function mappingFromSummary(summary: Inspection): Mapping {
  const mapping: Mapping = {};
  for (const tier of TIERS) {
    const value = summary.mapping?.[tier];
    if (value && value !== summary.model) mapping[tier] = value;
  }
  return mapping;
}

// "跟随所选模型" (the empty value) first, then the distinct non-empty texts
// among the current model, the tier's mapping and the loaded list.
export function tierChoices(model: string, current: string | null | undefined, models: readonly string[]) {
  const values = [...new Set([model, current ?? "", ...models].filter((value) => value !== ""))];
  return [{ value: "", label: "跟随所选模型" }, ...values.map((value) => ({ value, label: value }))];
}

// The address a summary is shown with: a stored Codex address off the
// maker's origins is replaced by the default unless the page already shows
// it (it was just written there, and the file still holds it).
export function shownAddress(tool: Tool, summary: Inspection, alreadyShown: string | null): string {
  const stored = summary.baseUrl;
  if (stored && (tool === "claude" || stored === alreadyShown || isKnownRelayAddress(stored))) return stored;
  return defaultAddress(tool);
}
