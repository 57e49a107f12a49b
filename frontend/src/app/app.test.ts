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
  const draft: ToolDraft = {
    apiKey: "typed",
    keyEdited: true,
    savedAddress: "https://before",
    baseUrl: "https://typed",
    model: "m-typed",
    speed: "fast",
    mapping: { opus: "o" },
    keep: true,
    selectedChannel: "official",
    expanded: true,
    inspection: { file: "/a/config.toml" },
    matching: null,
    preview: "",
    previewError: "",
  };
  const applied = {
    apiKey: "sk-now",
    keyEdited: false,
    savedAddress: "https://saved",
    baseUrl: "https://saved",
    model: "m",
    speed: null,
    mapping: {},
    keep: false,
    selectedChannel: null,
    expanded: false,
  };

  it("brings back the typed values, the key's edit mark and the channel for the same file", () => {
    expect(layDraftOver(applied, draft, { file: "/a/config.toml" })).toEqual({
      apiKey: "typed",
      keyEdited: true,
      savedAddress: "https://saved",
      baseUrl: "https://typed",
      model: "m-typed",
      speed: "fast",
      mapping: { opus: "o" },
      keep: true,
      expanded: true,
      selectedChannel: "official",
    });
  });

  // The file may have changed while the tab was away: the stored key in the
  // draft is not the user's, the one in the file now is.
  it("takes an untouched key, and the address it belongs to, from the fresh summary", () => {
    const stale = { ...draft, apiKey: "sk-before", keyEdited: false };
    expect(layDraftOver(applied, stale, { file: "/a/config.toml" })).toMatchObject({
      apiKey: "sk-now",
      keyEdited: false,
      savedAddress: "https://saved",
      baseUrl: "https://typed",
    });
  });

  it("drops the channel when the summary names another file", () => {
    expect(layDraftOver(applied, draft, { file: "/b/config.toml" }).selectedChannel).toBeNull();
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
