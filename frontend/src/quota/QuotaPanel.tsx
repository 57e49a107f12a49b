import { useEffect, useMemo, useState } from "react";
import { createToolCommands, type Inspection, type Tool } from "../commands";
import { ChevronRightIcon, RefreshIcon } from "../icons/icons";
import { loadQuota, quotaRetryDelays, type QuotaGroup, type QuotaResult } from "./loadQuota";
import { expiryParts } from "./quotaText";
import { QuotaRows } from "./QuotaRows";

export interface ApiQuotaPanelProps {
  inspection: Inspection | null;
  tool: Tool;
}

// The relay quota of the configured key, once a key and an address are saved.
export function ApiQuotaPanel({ inspection, tool }: ApiQuotaPanelProps) {
  if (!inspection || inspection.hasKey !== true || typeof inspection.baseUrl !== "string" || inspection.baseUrl === "") return null;
  const identity = `${inspection.file ?? ""}\n${inspection.baseUrl}\n${inspection.apiKey ?? ""}`;
  return <QuotaPanel key={tool} tool={tool} channel="api" identity={identity} />;
}

function canRetry(): boolean {
  return document.visibilityState === "visible" && navigator.onLine !== false;
}

function text(value: unknown): string {
  return typeof value === "string" || typeof value === "number" ? String(value) : "";
}

function Expiry({ expiresAt }: { expiresAt: number }) {
  const { lead, days } = expiryParts(expiresAt, Date.now() / 1000);
  return (
    <span className="quota-expiry">
      {lead}
      {days === undefined ? null : (
        <>
          <em>{days}</em> 天
        </>
      )}
    </span>
  );
}

function Plan({ group }: { group: QuotaGroup }) {
  return (
    <div className="quota-plan">
      <div className="quota-plan-heading">
        <span className="quota-plan-title">{text(group.title)}</span>
        {typeof group.expiresAt === "number" ? <Expiry expiresAt={group.expiresAt} /> : null}
      </div>
      <QuotaRows rows={group.rows} amounts />
    </div>
  );
}

export interface QuotaPanelProps {
  tool: Tool;
  channel: string;
  identity: string;
}

export function QuotaPanel({ tool, channel, identity }: QuotaPanelProps) {
  const commands = useMemo(() => createToolCommands(tool), [tool]);
  const [refreshCount, setRefreshCount] = useState(0);
  const [plansOpen, setPlansOpen] = useState(false);
  const [retryPosition, setRetryPosition] = useState(0);
  const [shown, setShown] = useState<QuotaResult | null>(null);
  const [loading, setLoading] = useState(false);

  useEffect(() => setPlansOpen(false), [identity]);

  useEffect(() => {
    let alive = true;
    const entry = loadQuota(commands, tool, channel, identity, refreshCount > 0);
    setShown((previous) => entry.result ?? (previous?.identity === identity ? previous : null));
    setLoading(!entry.settled);
    void entry.request.then((result) => {
      if (!alive) return;
      setShown(result);
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [commands, tool, channel, identity, refreshCount]);

  const current = shown?.identity === identity ? shown : null;
  const failed = current?.error !== undefined;

  useEffect(() => {
    if (current?.data) setRetryPosition(0);
  }, [current]);

  // A failed load is asked again after 5, 15 and 30 s, and at once on focus,
  // coming online or becoming visible (which starts the delays over).
  useEffect(() => {
    if (!failed || loading) return undefined;
    const again = () => {
      if (!canRetry()) return;
      setRetryPosition(0);
      setRefreshCount((count) => count + 1);
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") again();
    };
    window.addEventListener("focus", again);
    window.addEventListener("online", again);
    document.addEventListener("visibilitychange", onVisibility);
    const timer =
      retryPosition < quotaRetryDelays.length
        ? setTimeout(() => {
            if (!canRetry()) return;
            setRetryPosition((position) => position + 1);
            setRefreshCount((count) => count + 1);
          }, quotaRetryDelays[retryPosition])
        : undefined;
    return () => {
      window.removeEventListener("focus", again);
      window.removeEventListener("online", again);
      document.removeEventListener("visibilitychange", onVisibility);
      clearTimeout(timer);
    };
  }, [failed, loading, retryPosition]);

  const data = current?.data;
  const groups = data?.groups ?? [];
  if (!data || (data.rows.length === 0 && !groups.some((group) => group.rows?.length > 0))) return null;

  return (
    <section className="quota-panel" aria-label="API 额度">
      <section className="quota-details" aria-label="API 额度详情" aria-busy={loading}>
        <div className="quota-heading">
          <div className="quota-balances" aria-live="polite">
            {data.rows.map((row, index) => (
              <span className="quota-balance" key={index}>
                <span className="quota-balance-label">{row.label}</span>
                <span className="quota-balance-value">{row.value}</span>
              </span>
            ))}
          </div>
          <button
            type="button"
            className="icon-button quota-refresh"
            aria-label="刷新API 额度"
            title="刷新"
            disabled={loading}
            data-loading={loading || undefined}
            onClick={() => setRefreshCount((count) => count + 1)}
          >
            <RefreshIcon size={14} />
          </button>
          {groups.length > 0 ? (
            <button
              type="button"
              className="quota-plans-toggle"
              aria-label={`生效套餐 ${groups.length}`}
              aria-expanded={plansOpen}
              aria-controls="quota-plans"
              onClick={() => setPlansOpen((open) => !open)}
            >
              生效套餐 <strong>{groups.length}</strong>
              <ChevronRightIcon />
            </button>
          ) : null}
        </div>
        <div className="quota-plans" id="quota-plans" hidden={!plansOpen}>
          {groups.map((group, index) => (
            <Plan group={group} key={index} />
          ))}
        </div>
      </section>
    </section>
  );
}
