import { act, renderHook, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createToolCommands } from "../commands";
import { createDraftSlots, type ToolDraft } from "./drafts";
import { useToolPage } from "./useToolPage";

const summary = { file: "/h/.codex/config.toml", platform: "linux" };
let names: string[];

beforeEach(() => {
  names = [];
  window.__LUMIVANE__ = {
    invoke: (cmd: string) => {
      names.push(cmd);
      if (cmd === "inspect") return Promise.resolve(summary);
      if (cmd === "check") return Promise.resolve({ installations: [] });
      return Promise.resolve(null);
    },
    listen: () => Promise.resolve(1),
    unlisten: () => Promise.resolve(),
    Channel: class {
      id = 1;
      onmessage = () => undefined;
    },
  } as never;
});

afterEach(() => {
  delete window.__LUMIVANE__;
});

const draft: ToolDraft = {
  edits: { apiKey: "k", baseUrl: "https://typed" },
  shownFileAddress: null,
  expanded: true,
  inspection: { file: "/old" },
  matching: { offline: true },
  preview: "p",
  previewError: "",
};

describe("tool page drafts", () => {
  it("starts from the draft's read, then takes a fresh one", async () => {
    const slots = createDraftSlots();
    slots.set("codex", draft);
    const applyInspection = vi.fn();
    const commands = createToolCommands("codex");
    const { result } = renderHook(() => useToolPage("codex", commands, slots, { applyInspection }));
    expect(result.current.startDraft).toBe(draft);
    expect(result.current.inspection).toEqual({ file: "/old" });
    expect(result.current.busy).toBe(true);
    await waitFor(() => expect(result.current.starting).toBe(false));
    expect(applyInspection).toHaveBeenCalledWith(summary, "read");
    expect(result.current.inspection).toEqual(summary);
    await act(() => result.current.afterConfigure({}));
    expect(applyInspection).toHaveBeenLastCalledWith(summary, "written");
    expect(names).toEqual(["inspect", "plugin:window|show", "check", "incoming", "plugin:window|show", "inspect", "check"]);
  });

  // Its revision makes a write over a file changed since fail.
  it("keeps the draft's read when the first inspect fails", async () => {
    window.__LUMIVANE__!.invoke = (cmd: string) => (cmd === "inspect" ? Promise.reject("读取失败") : Promise.resolve(null));
    const slots = createDraftSlots();
    slots.set("codex", draft);
    const applyInspection = vi.fn();
    const { result } = renderHook(() => useToolPage("codex", createToolCommands("codex"), slots, { applyInspection }));
    await waitFor(() => expect(result.current.starting).toBe(false));
    expect(applyInspection).not.toHaveBeenCalled();
    expect(result.current.inspection).toEqual({ file: "/old" });
    expect(result.current.status).toBe("读取失败");
  });

  it("keeps drafts only once a summary exists", async () => {
    window.__LUMIVANE__!.invoke = (cmd: string) => (cmd === "inspect" ? Promise.reject("读取失败") : Promise.resolve(null));
    const slots = createDraftSlots();
    const { result } = renderHook(() => useToolPage("claude", createToolCommands("claude"), slots));
    await waitFor(() => expect(result.current.starting).toBe(false));
    expect(result.current.status).toBe("读取失败");
    act(() => result.current.saveDraft({ ...draft }));
    expect(slots.get("claude")).toBeUndefined();
  });

  it("drops an action while another runs and reports failures with errorText", async () => {
    const slots = createDraftSlots();
    const { result } = renderHook(() => useToolPage("codex", createToolCommands("codex"), slots));
    await waitFor(() => expect(names.filter((n) => n === "plugin:window|show")).toHaveLength(2));
    await waitFor(() => expect(result.current.busy).toBe(false));
    let release!: () => void;
    const second = vi.fn();
    let first!: Promise<void>;
    act(() => {
      first = result.current.runAction(() => new Promise<void>((resolve) => (release = resolve)));
    });
    await act(() => result.current.runAction(async () => second()));
    expect(second).not.toHaveBeenCalled();
    await act(async () => {
      release();
      await first;
    });
    await act(() => result.current.runAction(() => Promise.reject({ odd: 1 }), { errorsToDialog: true }));
    expect(result.current.dialogError).toBe("操作未完成，请重试。");
    expect(result.current.status).toBe("");
  });
});
