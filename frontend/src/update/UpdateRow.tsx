import type { CSSProperties } from "react";
import { ArrowRightIcon } from "../icons/icons";

export type UpdatePhase =
  | "idle"
  | "checking"
  | "available"
  | "downloading"
  | "ready"
  | "installing"
  | "installed"
  | "restarting"
  | "error";

const LABELS: Record<UpdatePhase, string> = {
  idle: "",
  checking: "检查中",
  available: "发现新版本",
  downloading: "下载中",
  ready: "待安装",
  installing: "安装中",
  installed: "立即重启",
  restarting: "重启中",
  error: "重试",
};

const WORKING: ReadonlySet<UpdatePhase> = new Set(["checking", "downloading", "installing", "restarting"]);

export interface UpdateRowProps {
  phase: UpdatePhase;
  statusText: string;
  newVersion: string;
  currentVersion: string;
  progress: number | null;
  busy: boolean;
  onPress: () => void;
}

// The settings dialog's "检查更新" entry: the phase (or the failure text), a
// progress ring while something runs, and the current and new versions.
export function UpdateRow({ phase, statusText, newVersion, currentVersion, progress, busy, onPress }: UpdateRowProps) {
  const working = WORKING.has(phase);
  const label = statusText || LABELS[phase];
  const downloading = phase === "downloading";
  const known = downloading && progress !== null;
  const versionsName = `当前版本 ${currentVersion || "未知"}${newVersion ? `，新版本 ${newVersion}` : ""}`;

  return (
    <button
      type="button"
      className="settings-entry update-row"
      aria-label="检查更新"
      title={newVersion ? `新版本 ${newVersion}` : "检查更新"}
      disabled={busy || working}
      data-phase={phase}
      onClick={onPress}
    >
      <span className="settings-entry-label">检查更新</span>
      <span className="settings-entry-detail update-detail">
        {working ? (
          <span
            className="update-ring"
            role="progressbar"
            aria-label="更新进度"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={known ? progress : undefined}
            data-progress={known ? progress : undefined}
            style={known ? ({ "--update-progress": `${progress * 3.6}deg` } as CSSProperties) : undefined}
          />
        ) : null}
        {label ? (
          <span className="update-status" role="status">
            {newVersion ? <span className="update-dot update-dot--inline" role="img" aria-label="有新版本" /> : null}
            <span className="update-label">{label}</span>
            {downloading ? <span className="update-percent">{known ? `${progress}%` : " "}</span> : null}
          </span>
        ) : null}
        <span className="update-versions" role="group" aria-label={versionsName}>
          <span title="当前版本">{currentVersion ? `v${currentVersion}` : "版本未知"}</span>
          {newVersion ? (
            <>
              <ArrowRightIcon className="update-arrow" />
              <span title="新版本">v{newVersion}</span>
            </>
          ) : null}
        </span>
      </span>
    </button>
  );
}
