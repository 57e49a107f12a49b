import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createToolCommands, errorText, incomingTool, isKeyFieldError, measureApiAddresses, checkGithubUpdate, subscribeIncoming } from "./index";

let calls: Array<{ cmd: string; json: string }>;

beforeEach(() => {
  calls = [];
  window.__LUMIVANE__ = {
    invoke: (cmd: string, args?: Record<string, unknown>) => {
      calls.push({ cmd, json: JSON.stringify(args) });
      return Promise.resolve(null);
    },
    listen: vi.fn(),
    unlisten: vi.fn(),
    Channel: class {
      id = 1;
      onmessage = () => undefined;
    },
  } as never;
});

afterEach(() => {
  delete window.__LUMIVANE__;
});

describe("tool command wrappers", () => {
  const mapping = { opus: "m-o", sonnet: null };
  const connection = { apiKey: "k", baseUrl: "https://relay.example", model: "m" };
  // [set, invocation, expected command, expected JSON payload]
  const cases: Array<[string, (c: ReturnType<typeof createToolCommands>) => Promise<unknown>, string, string]> = [
    ["codex", (c) => c.check(), "check", '{"selection":null,"force":false,"tool":"codex"}'],
    ["codex", (c) => c.check({ selection: { path: "/x" }, force: true }), "check", '{"selection":{"path":"/x"},"force":true,"tool":"codex"}'],
    ["claude", (c) => c.inspect(), "inspect", '{"tool":"claude"}'],
    [
      "codex",
      (c) => c.preview({ speed: "fast", mapping, model: "m", baseUrl: "u", keepOfficialLogin: true }),
      "preview",
      '{"baseUrl":"u","model":"m","keepOfficialLogin":true,"mapping":{"opus":"m-o","sonnet":null},"speed":"fast","tool":"codex"}',
    ],
    ["codex", (c) => c.preview({ baseUrl: "u", model: "m", keepOfficialLogin: false }), "preview", '{"baseUrl":"u","model":"m","keepOfficialLogin":false,"tool":"codex"}'],
    ["claude", (c) => c.preview({ baseUrl: "u", model: "m", speed: "fast", mapping }), "preview", '{"baseUrl":"u","model":"m","mapping":{"opus":"m-o","sonnet":null},"tool":"claude"}'],
    [
      "codex",
      (c) => c.configure({ connection, keepOfficialLogin: false, modelChannel: "api", speed: null }),
      "configure",
      '{"connection":{"apiKey":"k","baseUrl":"https://relay.example","model":"m"},"keepOfficialLogin":false,"modelChannel":"api","speed":null,"tool":"codex"}',
    ],
    ["claude", (c) => c.configure({ connection, speed: "fast" }), "configure", '{"connection":{"apiKey":"k","baseUrl":"https://relay.example","model":"m"},"tool":"claude"}'],
    ["codex", (c) => c.incoming({ keepOfficialLogin: true }), "incoming", '{"keepOfficialLogin":true,"tool":"codex"}'],
    ["codex", (c) => c.openChatgptInstaller(), "open_chatgpt_installer", '{"directDownload":false,"tool":"codex"}'],
    ["claude", (c) => c.models({ apiKey: "k", baseUrl: "u" }), "models", '{"apiKey":"k","baseUrl":"u","tool":"claude"}'],
    ["codex", (c) => c.quota({ channel: null }), "quota", '{"channel":null,"tool":"codex"}'],
    ["codex", (c) => c.quota(), "quota", '{"tool":"codex"}'],
    ["claude", (c) => c.deleteBackup({ id: "b1" }), "delete_backup", '{"id":"b1","tool":"claude"}'],
    ["claude", (c) => c.configureClaudeDesktop({ options: { a: 1 }, connection }), "configure_claude_desktop", '{"connection":{"apiKey":"k","baseUrl":"https://relay.example","model":"m"},"options":{"a":1},"tool":"claude"}'],
    // A tool key among the arguments never replaces the set's own tool.
    ["codex", (c) => c.switchSpeed({ tool: "claude", speed: "fast" } as never), "switch_speed", '{"speed":"fast","tool":"codex"}'],
  ];

  it.each(cases)("%s set sends the recorded payload (%#)", async (tool, run, cmd, json) => {
    await run(createToolCommands(tool as "codex" | "claude"));
    expect(calls).toEqual([{ cmd, json }]);
  });

  it("offers exactly the 33 wrappers", () => {
    expect(Object.keys(createToolCommands("codex"))).toHaveLength(33);
  });

  it("passes answers and rejections through unchanged", async () => {
    const answer = { warning: "w" };
    window.__LUMIVANE__!.invoke = () => Promise.resolve(answer);
    await expect(createToolCommands("codex").configure({})).resolves.toBe(answer);
    const failure = { odd: true };
    window.__LUMIVANE__!.invoke = () => Promise.reject(failure);
    await expect(createToolCommands("claude").inspect()).rejects.toBe(failure);
  });
});

describe("direct calls", () => {
  it("send no tool key", async () => {
    await incomingTool();
    await measureApiAddresses();
    await checkGithubUpdate("0.3.0");
    await checkGithubUpdate();
    expect(calls).toEqual([
      { cmd: "incoming_tool", json: "{}" },
      { cmd: "measure_api_addresses", json: "{}" },
      { cmd: "check_github_update", json: '{"expectedVersion":"0.3.0"}' },
      { cmd: "check_github_update", json: "{}" },
    ]);
  });

  it("reject when the bridge is missing instead of throwing", async () => {
    delete window.__LUMIVANE__;
    await expect(incomingTool()).rejects.toBeInstanceOf(Error);
  });
});

describe("errorText and isKeyFieldError", () => {
  it.each([
    ["文本错误", "文本错误"],
    ["", ""],
    [undefined, "操作未完成，请重试。"],
    [null, "操作未完成，请重试。"],
    [{ message: "x" }, "操作未完成，请重试。"],
    [new Error("x"), "操作未完成，请重试。"],
  ])("errorText(%o)", (input, expected) => {
    expect(errorText(input)).toBe(expected);
  });

  it.each([
    ["请输入 API 密钥。", true],
    ["请提供有效的 API 密钥", true],
    ["API 地址已更改或没有可复用密钥，请填写对应密钥。", true],
    ["请输入此地址对应的密钥。", true],
    ["无法获取模型，请检查密钥及访问权限。", true],
    ["请输入 API 密钥", false],
    [" 请输入 API 密钥。", false],
    ["请提供有效的 API 密钥。", false],
  ])("isKeyFieldError(%s) = %s", (message, expected) => {
    expect(isKeyFieldError(message)).toBe(expected);
  });
});

describe("subscribeIncoming", () => {
  it("ends a subscription that only exists after the screen went away", async () => {
    let resolveListen!: (id: number) => void;
    const unlisten = vi.fn(() => Promise.resolve());
    const handler = vi.fn();
    let shellHandler!: (event: never) => void;
    window.__LUMIVANE__!.listen = (_event: string, h: (event: never) => void) => {
      shellHandler = h;
      return new Promise<number>((resolve) => (resolveListen = resolve));
    };
    window.__LUMIVANE__!.unlisten = unlisten;
    const end = subscribeIncoming(handler);
    end();
    expect(unlisten).not.toHaveBeenCalled();
    resolveListen(7);
    await vi.waitFor(() => expect(unlisten).toHaveBeenCalledWith("incoming-changed", 7));
    shellHandler({} as never);
    expect(handler).not.toHaveBeenCalled();
  });
});
