import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { actAndSettle } from "../test-act";
import { createToolCommands, type Inspection } from "../commands";
import { forgetQuotas, loadQuota, type QuotaAnswer } from "./loadQuota";
import { ApiQuotaPanel } from "./QuotaPanel";

const NOW = Date.UTC(2026, 11, 17, 8, 0, 0);
const nowSeconds = NOW / 1000;

let answers: Array<() => unknown>;
let quotaCalls: Array<Record<string, unknown>>;

const balance: QuotaAnswer = {
  channel: "api",
  rows: [
    { label: "余额", value: "$2.47" },
    { label: "密钥余额", value: "不限" },
  ],
  groups: [],
};

const withPlans: QuotaAnswer = {
  ...balance,
  groups: [
    {
      id: 1,
      title: "月度套餐",
      expiresAt: nowSeconds + 10 * 3600,
      rows: [
        { label: "5 小时额度", value: "$1.00 / $4.00", remaining: 42.5, resetAt: nowSeconds + 3600, resetPending: null },
        { label: "每周额度", value: "不限额", remaining: null, resetAt: null, resetPending: true },
      ],
    },
    { id: 2, title: "周套餐", expiresAt: nowSeconds + 49 * 3600, rows: [{ label: "额度", value: "$3.00 / $3.00", remaining: 150 }] },
    { id: 3, title: "旧套餐", expiresAt: nowSeconds - 1, rows: [] },
  ],
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  forgetQuotas();
  answers = [];
  quotaCalls = [];
  window.__LUMIVANE__ = {
    invoke: (cmd: string, args: Record<string, unknown>) => {
      if (cmd !== "quota") return Promise.resolve(null);
      quotaCalls.push(args);
      const next = answers.length > 1 ? answers.shift()! : answers[0];
      try {
        return Promise.resolve(next());
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen: () => Promise.resolve(1),
    unlisten: () => Promise.resolve(),
    Channel: class {},
  } as never;
});

afterEach(() => {
  act(() => cleanup());
  vi.useRealTimers();
  delete window.__LUMIVANE__;
});

const inspection = (apiKey = "sk-a"): Inspection => ({ file: "/h/.codex/config.toml", baseUrl: "https://relay.example/v1", apiKey, hasKey: true });
const settle = () => actAndSettle(() => vi.advanceTimersByTimeAsync(0));
const wait = (ms: number) => actAndSettle(() => vi.advanceTimersByTimeAsync(ms));

describe("loadQuota", () => {
  const commands = createToolCommands("codex");

  it("asks once per identity unless forced, and keeps the old result while a newer request runs", async () => {
    answers = [() => balance];
    const first = loadQuota(commands, "codex", "api", "a", false);
    expect(loadQuota(commands, "codex", "api", "a", true)).toBe(first); // still pending
    await first.request;
    expect(loadQuota(commands, "codex", "api", "a", false)).toBe(first);
    const forced = loadQuota(commands, "codex", "api", "a", true);
    expect(forced).not.toBe(first);
    expect(forced.result?.data).toEqual(balance);
    const other = loadQuota(commands, "codex", "api", "b", false);
    expect(other.result).toBeNull();
    expect(quotaCalls).toEqual([
      { channel: "api", tool: "codex" },
      { channel: "api", tool: "codex" },
      { channel: "api", tool: "codex" },
    ]);
  });

  it.each([
    ["a text failure", () => Promise.reject("登录或密钥已失效，请重新登录或配置。"), "登录或密钥已失效，请重新登录或配置。"],
    ["another failure", () => Promise.reject({ odd: true }), "暂时无法获取额度。"],
    ["no answer", () => null, "暂时无法获取额度。"],
    ["another channel", () => ({ ...balance, channel: "official" }), "暂时无法获取额度。"],
    ["rows that are not a list", () => ({ channel: "api", rows: {} }), "暂时无法获取额度。"],
  ])("%s is a failed load", async (_, answer, error) => {
    answers = [answer];
    const entry = loadQuota(commands, "claude", "api", "x", false);
    expect(await entry.request).toEqual({ identity: "x", error });
    expect(entry.settled).toBe(true);
  });
});

describe("quota panel", () => {
  it("shows nothing without a saved key and address, or when every row and group is empty", async () => {
    answers = [() => ({ channel: "api", rows: [], groups: [{ rows: [] }] })];
    const { container, rerender } = render(<ApiQuotaPanel inspection={{ ...inspection(), hasKey: false }} tool="codex" />);
    rerender(<ApiQuotaPanel inspection={{ ...inspection(), baseUrl: "" }} tool="codex" />);
    await settle();
    expect(quotaCalls).toHaveLength(0);
    rerender(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    await settle();
    expect(quotaCalls).toHaveLength(1);
    expect(container).toBeEmptyDOMElement();
  });

  it("a key without plans shows the balance line and the refresh button only", async () => {
    answers = [() => balance];
    render(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    await settle();
    const region = screen.getByRole("region", { name: "API 额度" });
    expect(region.textContent).toBe("余额$2.47密钥余额不限");
    expect(screen.getByRole("button", { name: "刷新API 额度" })).toHaveAttribute("title", "刷新");
    expect(screen.queryByRole("button", { name: /生效套餐/ })).toBeNull();
  });

  it("lists the plans with meters, reset times and expiry", async () => {
    answers = [() => withPlans];
    render(<ApiQuotaPanel inspection={inspection()} tool="claude" />);
    await settle();
    const toggle = screen.getByRole("button", { name: "生效套餐 3" });
    expect(toggle).toHaveAttribute("aria-expanded", "false");
    expect(document.getElementById("quota-plans")).not.toBeVisible();
    fireEvent.click(toggle);
    const plans = document.getElementById("quota-plans")!;
    expect(plans).toBeVisible();
    const [monthly, weekly, old] = [...plans.querySelectorAll(".quota-plan")] as HTMLElement[];
    expect(monthly.querySelector(".quota-expiry")!.textContent).toBe("剩余不足 1 天");
    expect(weekly.querySelector(".quota-expiry")!.textContent).toBe("剩余 2 天");
    expect(old.querySelector(".quota-expiry")!.textContent).toBe("已到期");

    // A window with a remaining share: rounded ties-to-even, value as tooltip and amount.
    const meter = within(monthly).getByRole("progressbar", { name: "5 小时额度" });
    expect(meter).toHaveAttribute("aria-valuenow", "42.5");
    const [limited, unlimited] = [...monthly.querySelectorAll(".quota-row")] as HTMLElement[];
    expect(within(limited).getByTitle("$1.00 / $4.00").textContent).toBe("剩余 42%");
    const reset = new Intl.DateTimeFormat("zh-CN", { month: "numeric", day: "numeric", hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(new Date(NOW + 3600_000));
    expect(limited.querySelector(".quota-row-footer")!.textContent).toBe(`${reset} 重置$1.00 / $4.00`);
    // Without one: the value on the first line, an invisible meter, no amount.
    expect(unlimited.querySelector(".quota-row-line")!.textContent).toBe("每周额度不限额");
    expect(unlimited.querySelector(".quota-meter")).toHaveAttribute("aria-hidden", "true");
    expect(unlimited.querySelector(".quota-row-footer")!.textContent).toBe("等待额度重置");
    // Over 100 % is drawn full.
    expect(within(weekly).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "100");
    expect(weekly.querySelector(".quota-rows")).toHaveAttribute("data-single", "true");
  });

  it("keeps the shown quota across panels of the same identity; a changed key asks again and closes the plans", async () => {
    answers = [() => withPlans];
    const { unmount } = render(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    await settle();
    act(() => unmount());
    const { rerender } = render(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    expect(screen.getByRole("region", { name: "API 额度" })).toBeInTheDocument();
    await settle();
    expect(quotaCalls).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "生效套餐 3" }));
    rerender(<ApiQuotaPanel inspection={inspection("sk-b")} tool="codex" />);
    await settle();
    expect(quotaCalls).toHaveLength(2);
    expect(screen.getByRole("button", { name: "生效套餐 3" })).toHaveAttribute("aria-expanded", "false");
  });

  it("a refresh keeps the old quota with a turning arrow; a failure then hides the panel", async () => {
    let fail!: (error: unknown) => void;
    answers = [() => balance, () => new Promise((_, reject) => (fail = reject))];
    render(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "刷新API 额度" }));
    await settle();
    expect(screen.getByRole("region", { name: "API 额度详情" })).toHaveAttribute("aria-busy", "true");
    expect(screen.getByRole("button", { name: "刷新API 额度" })).toBeDisabled();
    expect(screen.getByText("$2.47")).toBeInTheDocument();
    await actAndSettle(async () => fail("暂时无法获取额度，请稍后刷新。"));
    expect(screen.queryByRole("region", { name: "API 额度" })).toBeNull();
  });

  it("retries a failed load after 5, 15 and 30 s, then waits for focus, which starts over", async () => {
    answers = [() => Promise.reject("额度查询失败，请稍后刷新。")];
    render(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    await settle();
    expect(quotaCalls).toHaveLength(1);
    await wait(4_999);
    expect(quotaCalls).toHaveLength(1);
    await wait(1);
    expect(quotaCalls).toHaveLength(2);
    await wait(15_000);
    expect(quotaCalls).toHaveLength(3);
    await wait(30_000);
    expect(quotaCalls).toHaveLength(4);
    await wait(120_000);
    expect(quotaCalls).toHaveLength(4);
    await actAndSettle(async () => void window.dispatchEvent(new Event("focus")));
    await settle();
    expect(quotaCalls).toHaveLength(5);
    await wait(5_000);
    expect(quotaCalls).toHaveLength(6);
  });

  it("a retry that falls due offline does nothing until the system is online again", async () => {
    answers = [() => Promise.reject("额度查询失败，请稍后刷新。"), () => balance];
    const online = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    render(<ApiQuotaPanel inspection={inspection()} tool="codex" />);
    await wait(60_000);
    expect(quotaCalls).toHaveLength(1);
    online.mockReturnValue(true);
    await actAndSettle(async () => void window.dispatchEvent(new Event("online")));
    await settle();
    expect(quotaCalls).toHaveLength(2);
    expect(screen.getByText("$2.47")).toBeInTheDocument();
    online.mockRestore();
  });
});
