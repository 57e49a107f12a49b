import { once } from "../runtime/once";

const DAY_SECONDS = 86_400;

// Whole numbers with ties to the even neighbour, as the amounts of the answer are rounded.
export function roundHalfEven(value: number): number {
  const floor = Math.floor(value);
  const rest = value - floor;
  if (rest > 0.5) return floor + 1;
  if (rest < 0.5) return floor;
  return floor % 2 === 0 ? floor : floor + 1;
}

const resetFormat = once(() =>
  new Intl.DateTimeFormat("zh-CN", {
    month: "numeric",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
    hourCycle: "h23",
  }),
);

// month/day hour:minute in local time, e.g. "3/7 09:05".
export function formatResetTime(unixSeconds: number): string {
  return resetFormat().format(new Date(unixSeconds * 1000));
}

// The expiry of a plan: the lead text and, unless it has gone, the days left.
export function expiryParts(expiresAt: number, nowSeconds: number): { lead: string; days?: number } {
  const rest = expiresAt - nowSeconds;
  if (rest <= 0) return { lead: "已到期" };
  if (rest < DAY_SECONDS) return { lead: "剩余不足 ", days: 1 };
  return { lead: "剩余 ", days: Math.floor(rest / DAY_SECONDS) };
}
