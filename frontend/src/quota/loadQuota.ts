import type { Tool, ToolCommands } from "../commands";

export interface QuotaRow {
  label: string;
  value: string;
  remaining?: number | null;
  resetAt?: unknown;
  resetPending?: unknown;
}

export interface QuotaGroup {
  id?: unknown;
  title?: unknown;
  expiresAt?: unknown;
  rows: QuotaRow[];
}

export interface QuotaAnswer {
  channel: string;
  rows: QuotaRow[];
  groups?: QuotaGroup[] | null;
}

// One load's outcome for one identity: the answer, or the failure's text.
export type QuotaResult = { identity: string } & ({ data: QuotaAnswer; error?: undefined } | { data?: undefined; error: string });

export interface QuotaEntry {
  identity: string;
  settled: boolean;
  // The last result for this identity, kept while a newer request runs.
  result: QuotaResult | null;
  request: Promise<QuotaResult>;
}

export const QUOTA_FAILED = "暂时无法获取额度。";
export const quotaRetryDelays: readonly number[] = [5_000, 15_000, 30_000];

// One entry per tool for the life of the front end, so a panel that comes
// back for the same key, address and file shows its quota without asking.
const cache = new Map<Tool, QuotaEntry>();

export function forgetQuotas(): void {
  cache.clear();
}

function isAnswer(answer: unknown, channel: string): answer is QuotaAnswer {
  if (typeof answer !== "object" || answer === null) return false;
  const record = answer as Record<string, unknown>;
  return record.channel === channel && Array.isArray(record.rows);
}

export function loadQuota(commands: ToolCommands, tool: Tool, channel: string, identity: string, force: boolean): QuotaEntry {
  const current = cache.get(tool);
  const same = current?.identity === identity;
  if (current && same && (!current.settled || (current.result?.data && !force))) return current;

  const entry: QuotaEntry = { identity, settled: false, result: same ? (current?.result ?? null) : null, request: Promise.resolve(null as never) };
  cache.set(tool, entry);
  entry.request = commands.quota({ channel }).then(
    (answer): QuotaResult => (isAnswer(answer, channel) ? { identity, data: answer } : { identity, error: QUOTA_FAILED }),
    (error): QuotaResult => ({ identity, error: typeof error === "string" ? error : QUOTA_FAILED }),
  ).then((result) => {
    entry.result = result;
    entry.settled = true;
    return result;
  });
  return entry;
}
