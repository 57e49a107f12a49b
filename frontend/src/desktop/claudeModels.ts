import { once } from "../runtime/once";

// Names the desktop app can use directly: a Claude family right after the
// prefix and a version digit ("anthropic/" may come first).
const DESKTOP_MODEL = /^(?:anthropic\/)?claude-(?:sonnet|opus|haiku|fable|mythos)-\d/;
const FAMILY_ORDER = ["fable", "opus", "sonnet", "haiku"];
const byName = once(() => new Intl.Collator("en", { numeric: true }));

function familyRank(name: string): number {
  const bare = name.startsWith("anthropic/") ? name.slice("anthropic/".length) : name;
  const rest = bare.slice("claude-".length);
  const dash = rest.indexOf("-");
  const rank = FAMILY_ORDER.indexOf(dash < 0 ? rest : rest.slice(0, dash));
  return rank < 0 ? FAMILY_ORDER.length : rank;
}

// The models the picker offers: by family, then newest name first.
export function filterClaudeModels(names: readonly unknown[]): string[] {
  return names
    .filter((name): name is string => typeof name === "string" && DESKTOP_MODEL.test(name))
    .sort((a, b) => familyRank(a) - familyRank(b) || byName().compare(b, a));
}

// The newest Sonnet, else the first name, else nothing.
export function pickDefaultClaudeModel(names: readonly string[]): string {
  const sonnets = names.filter((name) => name.includes("claude-sonnet-"));
  if (sonnets.length > 0) return sonnets.reduce((best, name) => (byName().compare(name, best) > 0 ? name : best));
  return names[0] ?? "";
}
