import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { actAndSettle } from "../test-act";
import { useAppUpdate, type UpdateRunner } from "./useAppUpdate";

type Handler = (args: Record<string, unknown>) => unknown;
interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

let calls: Call[];
let script: Record<string, Handler>;
// Progress messages each download sends before it answers.
let progress: Array<Array<Record<string, unknown>>>;

const offer = (rid: number, version = "0.3.0") => ({ rid, version, currentVersion: "0.2.4", body: null, rawJson: {} });
const reject = (message = "failed") => () => Promise.reject(message);

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  progress = [];
  script = {
    "plugin:app|version": () => "0.2.4",
    "plugin:updater|check": () => null,
    "plugin:updater|download": () => 50,
  };
  window.__LUMIVANE__ = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      if (cmd === "plugin:updater|download") {
        const channel = args.onEvent as { onmessage: (m: unknown) => void };
        for (const message of progress.shift() ?? []) channel.onmessage(message);
      }
      try {
        return Promise.resolve((script[cmd] ?? (() => null))(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen: () => Promise.resolve(1),
    unlisten: () => Promise.resolve(),
    Channel: class {
      id = 7;
      onmessage: (m: unknown) => void = () => undefined;
    },
  } as never;
});

afterEach(() => {
  act(() => cleanup());
  vi.useRealTimers();
  delete window.__LUMIVANE__;
});

// A host page with a runner that drops tasks while one runs, as the pages do.
function Host({ busy = false, runs }: { busy?: boolean; runs: Array<{ clearStatus?: boolean }> }) {
  const running = { current: false };
  const run: UpdateRunner = (task, options = {}) => {
    runs.push(options);
    if (running.current) return;
    running.current = true;
    void task().finally(() => (running.current = false));
  };
  const { available, row } = useAppUpdate(busy, run);
  return (
    <div data-available={available}>
      {row}
    </div>
  );
}

const names = () => calls.map((call) => call.cmd);
const count = (cmd: string) => calls.filter((call) => call.cmd === cmd).length;
const row = () => screen.getByRole("button", { name: "检查更新" });
const statusText = () => screen.queryByRole("status")?.textContent ?? "";
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const press = async () => {
  fireEvent.click(row());
  await settle();
};
function mount(busy = false) {
  const runs: Array<{ clearStatus?: boolean }> = [];
  const view = render(<Host busy={busy} runs={runs} />);
  return { ...view, runs };
}

describe("update checks", () => {
  it("checks 5 s after the page is created and every 4 hours from creation, never after the page went", async () => {
    const { unmount } = mount();
    await settle();
    expect(names()).toEqual(["plugin:app|version"]);
    expect(screen.getByTitle("当前版本").textContent).toBe("v0.2.4");
    await act(async () => void (await vi.advanceTimersByTimeAsync(4_999)));
    expect(count("plugin:updater|check")).toBe(0);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(calls.filter((c) => c.cmd === "plugin:updater|check")).toEqual([{ cmd: "plugin:updater|check", args: { timeout: 15000 } }]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(4 * 3600_000 - 5_001)));
    expect(count("plugin:updater|check")).toBe(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(count("plugin:updater|check")).toBe(2);
    act(() => unmount());
    await act(async () => void (await vi.advanceTimersByTimeAsync(8 * 3600_000)));
    expect(count("plugin:updater|check")).toBe(2);
    // A null answer is final: the release check is never asked.
    expect(count("check_github_update")).toBe(0);
  });

  it("asks the release check without a version only when the updater check fails", async () => {
    script["plugin:updater|check"] = reject("network");
    script["check_github_update"] = () => offer(11, "0.4.0");
    const { container } = mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    expect(calls.find((c) => c.cmd === "check_github_update")?.args).toEqual({});
    expect(statusText()).toBe("发现新版本");
    expect(screen.getByRole("img", { name: "有新版本" })).toBeInTheDocument();
    expect(row()).toHaveAttribute("title", "新版本 0.4.0");
    expect(screen.getByRole("group").getAttribute("aria-label")).toBe("当前版本 0.2.4，新版本 0.4.0");
    expect(container.firstElementChild).toHaveAttribute("data-available", "true");
    // An update is held: the 4-hour check does nothing.
    await act(async () => void (await vi.advanceTimersByTimeAsync(4 * 3600_000)));
    expect(count("plugin:updater|check")).toBe(1);
  });

  it("stays silent when both sources fail, and a failed version query reads 版本未知", async () => {
    script["plugin:app|version"] = reject();
    script["plugin:updater|check"] = reject();
    script["check_github_update"] = reject();
    const { container } = mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    expect(count("check_github_update")).toBe(1);
    expect(statusText()).toBe("");
    expect(screen.getByTitle("当前版本").textContent).toBe("版本未知");
    expect(screen.getByRole("group").getAttribute("aria-label")).toBe("当前版本 未知");
    expect(container.firstElementChild).toHaveAttribute("data-available", "false");
  });

  it("releases a held update when the page goes away", async () => {
    script["plugin:updater|check"] = () => offer(3);
    const { unmount } = mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    act(() => unmount());
    await settle();
    expect(calls.filter((c) => c.cmd === "plugin:resources|close").map((c) => c.args)).toEqual([{ rid: 3 }]);
  });
});

describe("the update row", () => {
  it("checks, downloads with progress, installs and restarts from one press in idle", async () => {
    script["plugin:updater|check"] = () => offer(4);
    script["plugin:process|restart"] = () => new Promise(() => undefined);
    progress.push([
      { event: "Started", data: { contentLength: 200 } },
      { event: "Progress", data: { chunkLength: 101 } },
    ]);
    let finishDownload!: (rid: number) => void;
    script["plugin:updater|download"] = () => new Promise((resolve) => (finishDownload = resolve));
    const { runs } = mount();
    await settle();
    await press();
    expect(runs).toEqual([{ clearStatus: false }]);
    const download = calls.find((c) => c.cmd === "plugin:updater|download")!;
    expect(download.args).toMatchObject({ rid: 4, timeout: 120000 });
    expect(statusText()).toBe("下载中51%");
    const ring = screen.getByRole("progressbar", { name: "更新进度" });
    expect(ring).toHaveAttribute("aria-valuenow", "51");
    expect(row()).toBeDisabled();
    await actAndSettle(async () => finishDownload(60));
    await settle();
    expect(calls.find((c) => c.cmd === "plugin:updater|install")?.args).toEqual({ updateRid: 4, bytesRid: 60 });
    // The installed update is released, its bytes first.
    expect(calls.filter((c) => c.cmd === "plugin:resources|close").map((c) => c.args)).toEqual([{ rid: 60 }, { rid: 4 }]);
    expect(names().at(-1)).toBe("plugin:process|restart");
    expect(statusText()).toBe("重启中");
  });

  it.each([
    ["no length: a turning ring and no figure", [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 10 } }], null, "下载中 "],
    ["more bytes than announced: at most 100 %", [{ event: "Started", data: { contentLength: 100 } }, { event: "Progress", data: { chunkLength: 150 } }], "100", "下载中100%"],
  ])("download progress with %s", async (_, messages, value, text) => {
    script["plugin:updater|check"] = () => offer(4);
    script["plugin:updater|download"] = () => new Promise(() => undefined);
    progress.push(messages);
    mount();
    await settle();
    await press();
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe(value);
    expect(statusText()).toBe(text);
  });

  it("retries a failed download once with the release check's update of the same version", async () => {
    script["plugin:updater|check"] = () => offer(4, "0.3.0");
    script["check_github_update"] = () => offer(9, "0.3.0");
    let downloads = 0;
    script["plugin:updater|download"] = (args) => {
      downloads += 1;
      if (args.rid === 4) throw "signature";
      return 70;
    };
    script["plugin:process|restart"] = reject("exec");
    mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    await press();
    expect(calls.find((c) => c.cmd === "check_github_update")?.args).toEqual({ expectedVersion: "0.3.0" });
    expect(downloads).toBe(2);
    expect(calls.find((c) => c.cmd === "plugin:updater|install")?.args).toEqual({ updateRid: 9, bytesRid: 70 });
    expect(calls.filter((c) => c.cmd === "plugin:resources|close").map((c) => c.args)).toEqual([{ rid: 4 }, { rid: 70 }, { rid: 9 }]);
    // The restart failed: the next press only restarts.
    expect(statusText()).toBe("重启失败，点击重试");
    const before = calls.length;
    await press();
    expect(names().slice(before)).toEqual(["plugin:process|restart"]);
  });

  it.each([
    ["the release check has no such version", () => null],
    ["the release check fails", reject("offline")],
  ])("shows the download failure when %s, keeps the version and checks again later", async (_, fallback) => {
    script["plugin:updater|check"] = () => offer(4, "0.3.0");
    script["plugin:updater|download"] = reject("signature");
    script["check_github_update"] = fallback;
    const { container } = mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    await press();
    expect(count("plugin:updater|download")).toBe(1);
    expect(count("plugin:updater|install")).toBe(0);
    expect(statusText()).toBe("下载或校验失败，点击重试");
    expect(container.firstElementChild).toHaveAttribute("data-available", "true");
    expect(calls.filter((c) => c.cmd === "plugin:resources|close").map((c) => c.args)).toEqual([{ rid: 4 }]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(4 * 3600_000)));
    expect(count("plugin:updater|check")).toBe(2);
  });

  it("does not retry a failed download of an update that came from the release check", async () => {
    script["plugin:updater|check"] = reject("endpoint down");
    script["check_github_update"] = () => offer(5);
    script["plugin:updater|download"] = reject("signature");
    mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    await press();
    expect(count("check_github_update")).toBe(1);
    expect(statusText()).toBe("下载或校验失败，点击重试");
  });

  it("after a failed install the next press installs without downloading again", async () => {
    script["plugin:updater|check"] = () => offer(4);
    let installs = 0;
    script["plugin:updater|install"] = () => {
      installs += 1;
      if (installs === 1) throw "replace failed";
      return null;
    };
    script["plugin:process|restart"] = () => new Promise(() => undefined);
    mount();
    await settle();
    await press();
    expect(statusText()).toBe("安装失败，点击重试");
    expect(row()).toBeEnabled();
    await press();
    expect(count("plugin:updater|download")).toBe(1);
    expect(installs).toBe(2);
    expect(names().at(-1)).toBe("plugin:process|restart");
  });

  it("does nothing while the host page is busy", async () => {
    script["plugin:updater|check"] = () => offer(4);
    const { runs } = mount(true);
    await settle();
    expect(row()).toBeDisabled();
    fireEvent.click(row());
    await settle();
    expect(count("plugin:updater|check")).toBe(0);
    expect(runs).toEqual([]);
  });

  it("a press that finds nothing stops after the check", async () => {
    const { runs } = mount();
    await settle();
    await press();
    expect(count("plugin:updater|check")).toBe(1);
    expect(runs).toEqual([]);
    expect(statusText()).toBe("");
  });
});
