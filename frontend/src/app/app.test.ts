import { describe, expect, it } from "vitest";
import { neighbourTab, TABS } from "./tabs";
import { layDraftOver, type ToolDraft } from "./drafts";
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

describe("drafts", () => {
  // What the draft's own summary gave the form, what the user then made of it,
  // and what the fresh summary gives now: the file changed behind the page.
  const before = {
    apiKey: "sk-before",
    keyEdited: false,
    savedAddress: "https://before",
    baseUrl: "https://before",
    model: "m-before",
    speed: "fast",
    mapping: { opus: "o-before" },
    keep: false,
    selectedChannel: null,
    expanded: false,
  };
  const typed = { apiKey: "typed", keyEdited: true, baseUrl: "https://typed", model: "m-typed", mapping: { opus: "o-typed" }, keep: true };
  const applied = {
    apiKey: "sk-now",
    keyEdited: false,
    savedAddress: "https://now",
    baseUrl: "https://now",
    model: "m-now",
    speed: "standard",
    mapping: { haiku: "h-now" },
    keep: false,
    selectedChannel: null,
    expanded: false,
  };
  const draftOf = (fields: Partial<ToolDraft>): ToolDraft => ({
    ...before,
    expanded: true,
    inspection: { file: "/a/config.toml" },
    matching: null,
    preview: "",
    previewError: "",
    ...fields,
  });

  it.each([
    ["the user changed every field", typed, { ...typed, savedAddress: "https://now" }],
    ["the user changed nothing", {}, { apiKey: "sk-now", keyEdited: false, baseUrl: "https://now", model: "m-now", mapping: { haiku: "h-now" }, keep: false }],
    // The key field shows the stored key: not the user's, the one in the file now is.
    ["an untouched key with a typed address", { baseUrl: "https://typed" }, { apiKey: "sk-now", keyEdited: false, savedAddress: "https://now", baseUrl: "https://typed" }],
    ["a typed model, the same mapping in another order", { model: "m-typed", mapping: { opus: "o-before", sonnet: undefined } }, { model: "m-typed", mapping: { haiku: "h-now" } }],
    ["the keep box turned on", { keep: true }, { keep: true, model: "m-now" }],
  ])("%s", (_, fields, expected) => {
    expect(layDraftOver(applied, draftOf(fields), before)).toMatchObject(expected);
  });

  // Switched values were written the moment they were switched: a draft's
  // speed or channel is only the file's as it was.
  it("takes the speed and the channel from the fresh summary, and the open section from the draft", () => {
    expect(layDraftOver(applied, draftOf({ ...typed, speed: "fast", selectedChannel: "official" }), before)).toMatchObject({
      speed: "standard",
      selectedChannel: null,
      expanded: true,
    });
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
