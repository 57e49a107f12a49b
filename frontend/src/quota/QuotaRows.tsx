import type { CSSProperties } from "react";
import type { QuotaRow } from "./loadQuota";
import { formatResetTime, roundHalfEven } from "./quotaText";

function footer(row: QuotaRow): string {
  if (row.resetPending === true) return "等待额度重置";
  if (typeof row.resetAt === "number") return `${formatResetTime(row.resetAt)} 重置`;
  return "\u00a0";
}

// The meter grid of a plan: what remains of each window and when it resets.
export function QuotaRows({ rows, amounts }: { rows: readonly QuotaRow[]; amounts: boolean }) {
  return (
    <div className="quota-rows" data-single={rows.length === 1 || undefined}>
      {rows.map((row, index) => {
        const remaining = typeof row.remaining === "number" ? row.remaining : null;
        const filled = remaining === null ? 0 : Math.min(100, Math.max(0, remaining));
        return (
          <div className="quota-row" key={index}>
            <div className="quota-row-line">
              <span className="quota-row-label">{row.label}</span>
              {remaining === null ? (
                <span className="quota-row-value">{row.value}</span>
              ) : (
                <span className="quota-row-value" title={row.value}>
                  剩余 {roundHalfEven(remaining)}%
                </span>
              )}
            </div>
            <div
              className="quota-meter"
              role={remaining === null ? undefined : "progressbar"}
              aria-label={remaining === null ? undefined : row.label}
              aria-valuemin={remaining === null ? undefined : 0}
              aria-valuemax={remaining === null ? undefined : 100}
              aria-valuenow={remaining === null ? undefined : filled}
              aria-hidden={remaining === null || undefined}
              data-empty={remaining === null || undefined}
            >
              <span className="quota-meter-fill" style={{ width: `${filled}%` } as CSSProperties} />
            </div>
            <div className="quota-row-footer">
              <small>{footer(row)}</small>
              {amounts && remaining !== null ? <small className="quota-row-amount">{row.value}</small> : null}
            </div>
          </div>
        );
      })}
    </div>
  );
}
