import { describe, expect, it } from "vitest";
import { filterClaudeModels, pickDefaultClaudeModel } from "./claudeModels";

describe("desktop model list", () => {
  it("keeps complete Claude names only, ordered by family and then newest first", () => {
    const names = [
      "claude-sonnet-4-5",
      "claude-3-opus",
      "Claude-sonnet-4",
      "gpt-5",
      "claude-mythos-1",
      "claude-opus-4-9",
      "anthropic/claude-opus-4-1",
      "claude-haiku-4-5",
      "claude-opus-4-10",
      "claude-fable-1",
      "claude-sonnet-x",
      "claude-sonnet-4-6",
      42,
    ];
    expect(filterClaudeModels(names)).toEqual([
      "claude-fable-1",
      "claude-opus-4-10",
      "claude-opus-4-9",
      "anthropic/claude-opus-4-1",
      "claude-sonnet-4-6",
      "claude-sonnet-4-5",
      "claude-haiku-4-5",
      "claude-mythos-1",
    ]);
  });

  it.each([
    [["claude-opus-4-1", "claude-sonnet-4-5", "claude-sonnet-4-10", "anthropic/claude-sonnet-4-6"], "claude-sonnet-4-10"],
    [["claude-opus-4-1", "claude-haiku-4-5"], "claude-opus-4-1"],
    [[], ""],
  ])("the default of %j is %s", (names, expected) => {
    expect(pickDefaultClaudeModel(names)).toBe(expected);
  });
});
