import { describe, expect, it } from "vitest";
import { chooseStatus, keyFieldError } from "../../app/StatusLine";
import { displayPath, mappingFromSummary, speedFromServiceTier, tierChoices } from "./configValues";

describe("summary values", () => {
  it.each([
    [undefined, "standard"],
    ["", "standard"],
    ["auto", "standard"],
    ["default", "standard"],
    ["fast", "fast"],
    ["priority", "fast"],
    ["flex", null],
  ])("service tier %s -> speed %s", (tier, speed) => {
    expect(speedFromServiceTier(tier)).toBe(speed);
  });

  it.each([
    ["\\\\?\\C:\\Users\\u\\.codex\\config.toml", "C:\\Users\\u\\.codex\\config.toml"],
    ["\\\\?\\UNC\\server\\share\\config.toml", "\\\\server\\share\\config.toml"],
    ["/home/u/.codex/config.toml", "/home/u/.codex/config.toml"],
    [null, ""],
  ])("displayPath(%s)", (path, shown) => {
    expect(displayPath(path)).toBe(shown);
  });

  it("a tier that repeats the main model follows it", () => {
    expect(mappingFromSummary({ model: "m", mapping: { opus: "m", sonnet: "s", haiku: null } })).toEqual({ sonnet: "s" });
    expect(tierChoices("m", "s", ["x", "m", "s"]).map((choice) => choice.label)).toEqual(["跟随所选模型", "m", "s", "x"]);
  });
});

describe("status line", () => {
  it.each([
    ["message first", { statusText: "出错了", success: false, installerError: "安装失败" }, ["status", "error", "出错了", "status"]],
    ["success", { statusText: "切换成功，新对话生效", success: true }, ["status", "success", "切换成功，新对话生效", "status"]],
    ["info", { statusText: "请点击一键配置", success: false }, ["status", "info", "请点击一键配置", "status"]],
    ["installer error alone", { statusText: "", success: false, installerError: "安装失败" }, ["installer", "error", "安装失败", "installer"]],
    ["template problem cannot be closed", { statusText: "", success: false, templateProblem: "模板不匹配", installHint: "提示" }, ["status", "error", "模板不匹配", null]],
    ["install hint", { statusText: "", success: false, installHint: "提示" }, ["status", "info", "提示", "hint"]],
    ["nothing", { statusText: "", success: false }, ["status", "info", "", null]],
  ])("%s", (_, sources, [banner, kind, message, closes]) => {
    const choice = chooseStatus(sources);
    expect([choice.banner, choice.kind, choice.message, choice.closes]).toEqual([banner, kind, message, closes]);
    expect(choice.visible).toBe(message !== "");
  });

  it("shows key-field errors under the key field only in the form and never a success", () => {
    expect(keyFieldError("请输入 API 密钥。", false, "config")).toBe("请输入 API 密钥。");
    expect(keyFieldError("请输入 API 密钥。", false, "success")).toBe("");
    expect(keyFieldError("请输入 API 密钥。", true, "config")).toBe("");
    expect(keyFieldError("其他错误", false, "config")).toBe("");
  });
});
