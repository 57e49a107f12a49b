import { cleanup, waitFor } from "@testing-library/preact";
import { render } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createToolCommands, holdIncoming, type Tool } from "../commands";
import { createDraftSlots } from "./drafts";
import { beginFirstStart, firstAnswerWithin, type FirstStart } from "./firstStart";
import { useToolPage, type ToolPage } from "./useToolPage";

const summary = { file: "/h/.codex/config.toml", platform: "linux" };
let calls: string[];
let handlers: Map<number, () => void>;
let answerInspect: (answer: Promise<unknown>) => void;

beforeEach(() => {
  calls = [];
  handlers = new Map();
  window.__LUMIVANE__ = {
    invoke: (cmd: string) => {
      calls.push(cmd);
      if (cmd === "inspect") return new Promise((resolve) => (answerInspect = resolve));
      if (cmd === "check") return Promise.resolve({ installations: [] });
      return Promise.resolve(null);
    },
    listen: (_event: string, handler: () => void) => {
      calls.push("listen");
      const id = handlers.size + 1;
      handlers.set(id, handler);
      return Promise.resolve(id);
    },
    unlisten: (_event: string, id: number) => {
      calls.push("unlisten");
      handlers.delete(id);
      return Promise.resolve();
    },
    Channel: class {
      id = 1;
      onmessage = () => undefined;
    },
  } as never;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__LUMIVANE__;
});

const emit = () => [...handlers.values()].forEach((handler) => handler());
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe("held subscription", () => {
  it("keeps events that came before the handler as one, then passes them straight on", async () => {
    const held = holdIncoming();
    await settle();
    emit();
    emit();
    const handler = vi.fn();
    const end = held.attach(handler);
    expect(handler).toHaveBeenCalledTimes(1);
    emit();
    expect(handler).toHaveBeenCalledTimes(2);
    end();
    await settle();
    emit();
    expect(handler).toHaveBeenCalledTimes(2);
    expect(calls).toEqual(["listen", "unlisten"]);
  });

  it("runs nothing on attach when no event came", async () => {
    const held = holdIncoming();
    await settle();
    const handler = vi.fn();
    held.attach(handler);
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("first start", () => {
  it("subscribes App and the page before it asks inspect, and hands each part out once", () => {
    const first = beginFirstStart("codex");
    expect(calls).toEqual(["listen", "listen", "inspect"]);
    expect(first.take("claude")).toBeUndefined();
    expect(first.take("codex")).toBeDefined();
    expect(first.take("codex")).toBeUndefined();
    expect(first.takeRouting()).toBeDefined();
    expect(first.takeRouting()).toBeUndefined();
  });

  it("waits for the answer, but no longer than the limit", async () => {
    vi.useFakeTimers();
    const quick = beginFirstStart("codex");
    const quickDone = vi.fn();
    void firstAnswerWithin(quick, 50).then(quickDone);
    answerInspect(Promise.resolve(summary));
    await vi.advanceTimersByTimeAsync(0);
    expect(quickDone).toHaveBeenCalled();
    expect(quick.take("codex")!.settled()).toEqual({ ok: true, summary });

    const slow = beginFirstStart("codex");
    const slowDone = vi.fn();
    void firstAnswerWithin(slow, 50).then(slowDone);
    await vi.advanceTimersByTimeAsync(49);
    expect(slowDone).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(slowDone).toHaveBeenCalled();
    expect(slow.take("codex")!.settled()).toBeUndefined();
  });
});

// Renders a tool page's life with Preact's own render: no act, so what the
// first render's commit did can be seen before any effect ran.
function mountPage(tool: Tool, first: FirstStart | undefined, applyInspection = vi.fn()) {
  const page: { current?: ToolPage } = {};
  function Probe() {
    page.current = useToolPage(tool, createToolCommands(tool), createDraftSlots(), { applyInspection }, first);
    return null;
  }
  const root = document.createElement("div");
  render(<Probe />, root);
  const unmount = async () => {
    render(null, root);
    await waitFor(() => expect(calls).toContain("unlisten"));
  };
  return { page, applyInspection, unmount };
}

describe("tool page with a first start", () => {
  it("lays an answer in hand on the fields and shows the window while its first render commits", async () => {
    const first = beginFirstStart("codex");
    answerInspect(Promise.resolve(summary));
    await firstAnswerWithin(first, 50);
    calls = [];
    const { page, applyInspection, unmount } = mountPage("codex", first);
    expect(applyInspection).toHaveBeenCalledWith(summary, "read");
    expect(calls).toEqual(["plugin:window|show"]);
    await waitFor(() => expect(page.current!.starting).toBe(false));
    expect(calls).toEqual(["plugin:window|show", "check", "incoming", "plugin:window|show"]);
    await unmount();
  });

  it("shows a failed answer in hand as the status", async () => {
    const first = beginFirstStart("codex");
    answerInspect(Promise.reject("读取失败"));
    await firstAnswerWithin(first, 50);
    const { page, applyInspection, unmount } = mountPage("codex", first);
    await waitFor(() => expect(page.current!.starting).toBe(false));
    expect(page.current!.status).toBe("读取失败");
    expect(applyInspection).not.toHaveBeenCalled();
    await unmount();
  });

  it("waits for a late answer instead of asking again, then shows the window", async () => {
    const first = beginFirstStart("codex");
    calls = [];
    const { page, applyInspection, unmount } = mountPage("codex", first);
    await settle();
    expect(calls).toEqual([]);
    answerInspect(Promise.resolve(summary));
    await waitFor(() => expect(page.current!.starting).toBe(false));
    expect(applyInspection).toHaveBeenCalledWith(summary, "read");
    expect(calls).toEqual(["plugin:window|show", "check", "incoming", "plugin:window|show"]);
    await unmount();
  });

  it("takes over the subscription: a link that came before the page applies once at the end of its start", async () => {
    const first = beginFirstStart("codex");
    await settle();
    emit();
    answerInspect(Promise.resolve(summary));
    await firstAnswerWithin(first, 50);
    const { page, unmount } = mountPage("codex", first);
    await waitFor(() => expect(page.current!.starting).toBe(false));
    await settle();
    expect(calls.filter((name) => name === "incoming")).toHaveLength(1);
    await unmount();
    expect(calls.filter((name) => name === "unlisten")).toHaveLength(1);
  });

  it("leaves a page of another tool to start on its own", async () => {
    const first = beginFirstStart("codex");
    answerInspect(Promise.resolve(summary));
    await firstAnswerWithin(first, 50);
    calls = [];
    const { page, unmount } = mountPage("claude", first);
    await waitFor(() => expect(calls).toContain("inspect"));
    expect(calls.slice(0, 2)).toEqual(["listen", "inspect"]);
    answerInspect(Promise.resolve({ file: "/c/settings.json" }));
    await waitFor(() => expect(page.current!.starting).toBe(false));
    await unmount();
  });
});
