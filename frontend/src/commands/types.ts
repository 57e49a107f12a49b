// Shapes of the answers that the front end reads.

export type Tool = "codex" | "claude";
export type IncomingTarget = Tool | "claude-desktop";

export interface Mapping {
  opus?: string | null;
  sonnet?: string | null;
  haiku?: string | null;
}

export interface Inspection {
  file?: string | null;
  revision?: string | null;
  baseUrl?: string | null;
  apiKey?: string | null;
  hasKey?: boolean;
  model?: string | null;
  serviceTier?: string | null;
  mapping?: Mapping | null;
  keepOfficialLogin?: boolean;
  modelChannel?: string | null;
  supportsWebsockets?: boolean | null;
  platform?: string;
  [key: string]: unknown;
}

export interface CheckResult {
  installations?: unknown[];
  selection?: unknown;
  needsSelection?: boolean;
  modelClientVersion?: string | null;
  template?: { version?: string | null; digest?: string | null } | null;
  latestTemplate?: { version?: string | null } | null;
  templateUpdateAvailable?: boolean;
  offline?: boolean;
  [key: string]: unknown;
}

export interface ConfigureAnswer {
  warning?: string | null;
  [key: string]: unknown;
}

export interface Connection {
  apiKey: string;
  baseUrl: string;
  model: string;
}

export type AddressLatencies = Record<string, number | null>;
