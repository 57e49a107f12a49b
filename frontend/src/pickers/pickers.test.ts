import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { isKnownRelayAddress, rankApiAddresses } from "./relayOrigins";
import { ASK_FOR_REFRESH, modelListHold, type ModelListInputs } from "./useModelList";

const [A, B, C] = ["https://r1.example", "https://r2.example", "https://r3.example"];

beforeEach(() => {
  window.__LUMIVANE__ = { relay: { origins: [A, B, C], service: "https://service.example" } } as never;
});
afterEach(() => {
  delete window.__LUMIVANE__;
});

describe("rankApiAddresses", () => {
  it.each([
    [{ [A]: 480, [B]: 90, [C]: 120 }, [A, B, C]],
    [{ [A]: null, [B]: 90, [C]: null }, [B, C, A]],
    [{ [A]: 5, [B]: 300, [C]: 20 }, [A, C, B]],
    [{ [A]: 5, [B]: 50, [C]: 50 }, [A, B, C]],
    [{ [B]: 40 }, [B, C, A]],
    [{}, [B, C, A]],
    [null, [B, C, A]],
  ])("%o ranks as %o", (latencies, expected) => {
    expect(rankApiAddresses(latencies)).toEqual(expected);
  });
});

describe("isKnownRelayAddress", () => {
  it.each([
    ["https://r2.example/v1", true],
    ["HTTPS://R3.EXAMPLE/V1?x=1", true],
    ["https://r1.example:443/anything", true],
    ["https://service.example/v1", true],
    ["http://r1.example/v1", false],
    ["https://r1.example:8443/v1", false],
    ["https://r1.example.evil/v1", false],
    ["https://r1", false],
    ["r1.example", false],
    ["", false],
  ])("%s -> %s", (text, known) => {
    expect(isKnownRelayAddress(text)).toBe(known);
  });
});

describe("when the model list loads by itself", () => {
  const base: ModelListInputs = {
    commands: {} as never,
    expanded: true,
    apiKey: "sk-typed",
    baseUrl: `${A}/v1`,
    file: "/f",
    hasKey: true,
    modelClientVersion: "0.150.0",
    refreshCount: 0,
    forcedRefresh: false,
    savedAddress: "https://own.example/v1",
    keyEdited: true,
  };
  it.each<[string, Partial<ModelListInputs>, string | null]>([
    ["section closed", { expanded: false }, null],
    ["no key", { apiKey: "" }, "填写密钥后可获取模型列表。"],
    ["typed key, built-in address", {}, ""],
    ["a key of spaces counts as filled", { apiKey: "  " }, ""],
    ["stored key, the address it was saved with", { apiKey: "sk-stored", keyEdited: false, baseUrl: "https://own.example/v1/ " }, ""],
    ["stored key, the default address shown in its place", { apiKey: "sk-stored", keyEdited: false }, ASK_FOR_REFRESH],
    ["the stored key typed again, a built-in address", { apiKey: "sk-stored" }, ""],
    ["stored key stored without a usable address", { apiKey: "sk-stored", keyEdited: false, savedAddress: "" }, ASK_FOR_REFRESH],
    ["typed key, half-typed host", { baseUrl: "https://r1.exa" }, ASK_FOR_REFRESH],
    ["typed key, another host", { baseUrl: "https://elsewhere.example/v1" }, ASK_FOR_REFRESH],
    ["after 刷新 the user asked", { apiKey: "sk-stored", keyEdited: false, baseUrl: "https://elsewhere.example", forcedRefresh: true }, ""],
    ["no runtime version yet", { modelClientVersion: null }, "请先选择 ChatGPT 版本。"],
  ])("%s", (_, change, expected) => {
    expect(modelListHold({ ...base, ...change })).toBe(expected);
  });
});
