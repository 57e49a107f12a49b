import { describe, expect, it } from "vitest";
import { formatInstallationLabel, offerDesktop, shownInstallation } from "./installations";

describe("installation labels", () => {
  it.each([
    [{ kind: "claude", runtimeVersion: "2.1.0" }, "Claude Code · 2.1.0"],
    [{ kind: "cli", runtimeVersion: "0.153.4" }, "Codex CLI · 0.153.4"],
    [{ kind: "cli", runtimeVersion: null }, "Codex CLI · 未知"],
    [{ kind: "desktop", runtimeVersion: "0.1.3", appVersion: "26.9" }, "桌面版 26.9 · 内核 0.1.3"],
    [{ kind: "desktop", runtimeVersion: "", appVersion: null }, "桌面版 · 内核 未知"],
  ])("%j reads %s", (installation, label) => {
    expect(formatInstallationLabel(installation)).toBe(label);
  });
});

describe("the shown installation", () => {
  const desktop = { id: "d", kind: "desktop", runtimeVersion: "0.2.0" };
  const bareCli = { id: "c0", kind: "cli", runtimeVersion: null };
  const cli = { id: "c1", kind: "cli", runtimeVersion: "0.3.0" };
  it.each([
    ["manual names itself", { selection: { mode: "manual", kind: "cli", runtimeVersion: "1.0.0" }, installations: [cli] }, "1.0.0"],
    ["installed names its id", { selection: { mode: "installed", id: "d" }, installations: [cli, desktop] }, "0.2.0"],
    ["an installed id not listed names none", { selection: { mode: "installed", id: "x" }, installations: [cli] }, undefined],
    ["auto prefers a CLI with a version", { selection: { mode: "auto" }, installations: [desktop, bareCli, cli] }, "0.3.0"],
    ["then anything with a version", { installations: [bareCli, desktop] }, "0.2.0"],
    ["then the first", { installations: [bareCli] }, null],
  ])("%s", (_name, matching, version) => {
    expect(shownInstallation(matching)?.runtimeVersion).toBe(version);
  });

  it("offers the desktop app only for Codex on Windows and macOS without one installed", () => {
    const none = { installations: [] };
    expect(offerDesktop("codex", none, "windows")).toBe(true);
    expect(offerDesktop("codex", none, "macos")).toBe(true);
    expect(offerDesktop("codex", none, "linux")).toBe(false);
    expect(offerDesktop("claude", none, "windows")).toBe(false);
    expect(offerDesktop("codex", { installations: [{ id: "d", kind: "desktop" }] }, "windows")).toBe(false);
    expect(offerDesktop("codex", null, "windows")).toBe(false);
  });
});
