import { describe, expect, it } from "vitest";
import { formatBackupTime, readBackupPreview, readBackupRows } from "./backupRecords";
import { displayPath } from "../config/configValues";

describe("backup records", () => {
  it("shows midnight as 00, never 24", () => {
    const local = new Date(2026, 0, 2, 0, 5, 9);
    expect(formatBackupTime(local.toISOString())).toBe("2026/01/02 00:05:09");
  });

  it("keeps the answer's order and reads missing fields safely", () => {
    const rows = readBackupRows([
      { id: "b", created: "2026-01-02T00:00:00Z", keepOfficialLogin: true, baseUrl: "https://x/v1" },
      { id: "a", created: "2026-01-01T00:00:00Z", baseUrl: null },
      { created: "no id" },
    ]);
    expect(rows.map((row) => [row.id, row.keepOfficialLogin, row.baseUrl])).toEqual([
      ["b", true, "https://x/v1"],
      ["a", false, null],
    ]);
    expect(readBackupPreview({ id: "a", existed: true, content: null })).toMatchObject({ existed: true, content: null, file: "" });
  });

  it.each([
    ["\\\\?\\C:\\Users\\me\\.codex\\config.toml", "C:\\Users\\me\\.codex\\config.toml"],
    ["\\\\?\\UNC\\server\\share\\config.toml", "\\\\server\\share\\config.toml"],
    ["/home/me/.codex/config.toml", "/home/me/.codex/config.toml"],
    [null, ""],
  ])("displays %s as %s", (path, shown) => {
    expect(displayPath(path)).toBe(shown);
  });
});
