import { describe, expect, it } from "vitest";
import { reportText } from "./reportText";

describe("diagnostics report text", () => {
  it("tags checks, keeps an unknown status verbatim and appends configurations", () => {
    const text = reportText({
      checks: [
        { name: "DNS", status: "ok", detail: "a" },
        { name: "Proxy", status: "warning", detail: "b" },
        { name: "Info", status: "info", detail: "c" },
        { name: "Odd", status: "fail", detail: "d" },
      ],
      configurations: [{ source: "config.toml", content: "x = 1" }],
    });
    expect(text).toBe("[OK] DNS | a\n[WARN] Proxy | b\n[INFO] Info | c\n[fail] Odd | d\n\n[CONFIG] config.toml\nx = 1");
  });

  it("starts with an empty line when there are no checks, and ends without a line break", () => {
    const text = reportText({ checks: [], configurations: [{ source: "a", content: "1" }, { source: "b", content: "2" }] });
    expect(text).toBe("\n[CONFIG] a\n1\n\n[CONFIG] b\n2");
  });

  it("counts a missing list as empty", () => {
    expect(reportText({ checks: [{ name: "n", status: "ok", detail: "d" }] })).toBe("[OK] n | d");
  });
});
