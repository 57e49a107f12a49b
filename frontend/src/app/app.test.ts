import { describe, expect, it } from "vitest";
import { neighbourTab, TABS } from "./tabs";
import { laidOver, withKeyEdit } from "./edits";
import { splitTrailingLink } from "../controls/InstallerErrorBanner";
import { pickerOptions } from "../controls/PickerField";
import { applyAppearance, platformFromSummary, platformFromText, readAppearance } from "../appearance/appearance";

describe("tabs", () => {
  it("wrap at both ends", () => {
    expect(TABS.map((t) => t.value)).toEqual(["codex", "claude", "claude-desktop"]);
    expect(neighbourTab("codex", -1)).toBe("claude-desktop");
    expect(neighbourTab("claude-desktop", 1)).toBe("codex");
    expect(neighbourTab("codex", 1)).toBe("claude");
  });
});

describe("installer link", () => {
  it.each([
    ["下载失败：https://dl.example/a.exe", { text: "下载失败：", url: "https://dl.example/a.exe" }],
    ["请下载 https://dl.example/a.exe。", { text: "请下载", url: "https://dl.example/a.exe。" }],
    ["请下载 https://dl.example/a.exe ", null],
    ["见 http://dl.example/a.exe", null],
    ["xhttps://a/https://b", { text: "x", url: "https://a/https://b" }],
    ["https://only.example", { text: "", url: "https://only.example" }],
  ])("%s", (message, expected) => {
    expect(splitTrailingLink(message)).toEqual(expected);
  });
});

describe("picker options", () => {
  it.each([
    // value, presets, filter, query, shown
    ["m-typed", ["m1", "m2", "m1", " ", ""], false, "", ["m-typed", "m1", "m2"]],
    ["m1", ["m1", "m2"], false, "", ["m1", "m2"]],
    ["  ", ["m1"], false, "", ["m1"]],
    ["HTTPS://T", ["https://one", "https://two", "HTTPS://Three"], true, "https://t", ["https://two", "HTTPS://Three"]],
    ["zzz", ["https://one"], true, "zzz", []],
    ["x", ["https://one", "https://two"], true, "", ["https://one", "https://two"]],
  ] as const)("%s", (value, presets, filter, query, shown) => {
    expect(pickerOptions(value, presets, filter, query)).toEqual(shown);
  });
});

describe("edits", () => {
  type Fields = { apiKey: string; baseUrl: string; model: string; keep: boolean };
  const read: Fields = { apiKey: "sk-file", baseUrl: "https://file", model: "m-file", keep: false };
  const cases: [string, Partial<Fields>, Fields][] = [
    ["nothing edited shows the read", {}, read],
    ["an edited field stands over the read, the rest is the read's", { model: "m-typed", keep: true }, { ...read, model: "m-typed", keep: true }],
    // Typing the key is consent for the address shown then, not a later one.
    ["a typed key takes the address shown with it", withKeyEdit<Fields>({}, "https://shown", "sk-typed"), { ...read, apiKey: "sk-typed", baseUrl: "https://shown" }],
    ["a typed key keeps an address typed before it", withKeyEdit<Fields>({ baseUrl: "https://typed" }, "https://shown", ""), { ...read, apiKey: "", baseUrl: "https://typed" }],
  ];
  it.each(cases)("%s", (_, edits, expected) => {
    expect(laidOver(read, edits)).toEqual(expected);
  });
});

describe("appearance", () => {
  it.each([
    ["dark", "dark"],
    ["light", "light"],
    ["system", "system"],
    ["Dark", "system"],
    [null, "system"],
  ])("stored %s reads as %s", (stored, expected) => {
    if (stored === null) localStorage.removeItem("lumivane.appearance");
    else localStorage.setItem("lumivane.appearance", stored);
    expect(readAppearance()).toBe(expected);
  });

  it("applies a fixed choice as the document's theme", () => {
    applyAppearance("light");
    expect(document.documentElement.dataset.theme).toBe("light");
    applyAppearance("dark");
    expect(document.documentElement.dataset.theme).toBe("dark");
  });

  it.each([
    ["MacIntel", "darwin"],
    ["Win32", "windows"],
    ["Linux x86_64", "linux"],
    ["", "linux"],
  ])("platform text %s is %s", (text, expected) => {
    expect(platformFromText(text)).toBe(expected);
  });

  it("writes macos as darwin", () => {
    expect(platformFromSummary("macos")).toBe("darwin");
    expect(platformFromSummary("windows")).toBe("windows");
  });
});
