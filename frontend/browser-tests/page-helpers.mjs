// Helpers the browser tests of several pages share.

// A stored Codex configuration as `inspect` reports it for the tool page.
export const storedCodexSummary = {
  file: "/h/.codex/config.toml",
  platform: "linux",
  baseUrl: "https://r1.example/v1",
  apiKey: "sk-stored-key-0123456789",
  hasKey: true,
  model: "gpt-x",
  modelChannel: "api",
  supportsWebsockets: true,
};

// A `check` answer: one Codex CLI that matches the template in force.
export const matchingCodexCheck = {
  installations: [{ id: "cli-1", kind: "cli", runtimeVersion: "0.150.0" }],
  selection: { mode: "auto" },
  needsSelection: false,
  offline: false,
  template: { version: "3", digest: "d1" },
  latestTemplate: { version: "3" },
};

// A configuration text longer than any code block's box: such a block scrolls.
export const longToml = Array.from({ length: 40 }, (_, line) => `key_${line} = "value ${line}"`).join("\n");

// Whether every element of `selector` lies inside the scrolled content's visible box.
export const inView = (page, selector) =>
  page.evaluate((s) => {
    const view = document.querySelector(".content").getBoundingClientRect();
    return [...document.querySelectorAll(s)].every((node) => {
      const box = node.getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom;
    });
  }, selector);
