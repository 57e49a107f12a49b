export interface DiagnosticsCheck {
  name?: unknown;
  status?: unknown;
  detail?: unknown;
}

export interface DiagnosticsConfiguration {
  source?: unknown;
  content?: unknown;
}

export interface DiagnosticsReport {
  checks?: DiagnosticsCheck[] | null;
  configurations?: DiagnosticsConfiguration[] | null;
  [key: string]: unknown;
}

const TAGS: Record<string, string> = { ok: "OK", warning: "WARN", info: "INFO" };

const text = (value: unknown): string => (value === undefined || value === null ? "" : String(value));

// The report as the log shows it and as it is copied for support.
export function reportText(report: DiagnosticsReport): string {
  const lines: string[] = [];
  for (const check of Array.isArray(report.checks) ? report.checks : []) {
    const status = text(check.status);
    lines.push(`[${TAGS[status] ?? status}] ${text(check.name)} | ${text(check.detail)}`);
  }
  for (const configuration of Array.isArray(report.configurations) ? report.configurations : []) {
    lines.push("", `[CONFIG] ${text(configuration.source)}`, text(configuration.content));
  }
  return lines.join("\n");
}
