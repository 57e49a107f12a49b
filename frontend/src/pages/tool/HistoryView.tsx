import { useEffect, useRef } from "react";
import { ChevronLeftIcon } from "../../icons/icons";
import { formatBackupTime, type BackupRow } from "./backupRecords";

export interface HistoryViewProps {
  rows: BackupRow[];
  busy: boolean;
  onBack: () => void;
  onRefresh: () => void;
  onView: (id: string) => void;
  onRestore: (id: string) => void;
}

export function KeepBadge() {
  return <span className="keep-badge">保留官方登录</span>;
}

export function HistoryView({ rows, busy, onBack, onRefresh, onView, onRestore }: HistoryViewProps) {
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => heading.current?.focus(), []);

  return (
    <section className="history" id="history" aria-busy={busy}>
      <div className="history-title">
        <button type="button" className="history-back" aria-label="返回配置" disabled={busy} onClick={onBack}>
          <ChevronLeftIcon size={24} />
        </button>
        <h1 ref={heading} tabIndex={-1} id="history-title">
          历史备份
        </h1>
        <button type="button" className="text-button" id="refresh-history" disabled={busy} onClick={onRefresh}>
          刷新
        </button>
      </div>
      <p className="history-note">保留最近 10 份备份，可查看或还原历史配置。</p>
      {rows.length === 0 ? (
        <p className="history-empty">暂无备份</p>
      ) : (
        <ul className="history-list">
          {rows.map((row) => (
            <li key={row.id} className="history-row" data-id={row.id}>
              <div className="history-info">
                <div className="history-time">
                  <span>{formatBackupTime(row.created)}</span>
                  {row.keepOfficialLogin ? <KeepBadge /> : null}
                </div>
                {row.baseUrl ? <div className="history-url selectable">{row.baseUrl}</div> : null}
              </div>
              <div className="history-actions">
                <button type="button" className="secondary small" disabled={busy} onClick={() => onView(row.id)}>
                  查看
                </button>
                <button type="button" className="secondary small" disabled={busy} onClick={() => onRestore(row.id)}>
                  还原
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
