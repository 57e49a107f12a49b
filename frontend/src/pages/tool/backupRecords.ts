import { once } from "../../runtime/once";

// Local date and time, 24-hour clock (h23: Chromium may print "24:05" otherwise).
const FORMAT = once(() =>
  new Intl.DateTimeFormat("zh-CN", {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
    hourCycle: "h23",
  }),
);

export function formatBackupTime(created: unknown): string {
  if (typeof created !== "string") return "";
  const time = new Date(created);
  return Number.isNaN(time.getTime()) ? created : FORMAT().format(time);
}

export interface BackupRow {
  id: string;
  created: string;
  keepOfficialLogin: boolean;
  baseUrl: string | null;
}

export interface BackupPreview extends BackupRow {
  file: string;
  existed: boolean;
  content: string | null;
}

// Reads the answer's rows in its own order (newest first).
export function readBackupRows(answer: unknown): BackupRow[] {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((row): row is Record<string, unknown> => !!row && typeof row === "object" && typeof (row as { id?: unknown }).id === "string")
    .map((row) => ({
      id: row.id as string,
      created: typeof row.created === "string" ? row.created : "",
      keepOfficialLogin: row.keepOfficialLogin === true,
      baseUrl: typeof row.baseUrl === "string" ? row.baseUrl : null,
    }));
}

export function readBackupPreview(answer: unknown): BackupPreview {
  const value = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  return {
    id: typeof value.id === "string" ? value.id : "",
    created: typeof value.created === "string" ? value.created : "",
    file: typeof value.file === "string" ? value.file : "",
    baseUrl: typeof value.baseUrl === "string" ? value.baseUrl : null,
    keepOfficialLogin: value.keepOfficialLogin === true,
    existed: value.existed === true,
    content: typeof value.content === "string" ? value.content : null,
  };
}
