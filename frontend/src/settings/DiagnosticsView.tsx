import { useEffect, useRef } from "react";
import { CheckIcon, CopyIcon } from "../icons/icons";
import type { DiagnosticsState } from "./useDiagnostics";

export interface DiagnosticsViewProps {
  state: DiagnosticsState;
  onRun: () => void;
  onCopy: () => void;
}

export function DiagnosticsView({ state, onRun, onCopy }: DiagnosticsViewProps) {
  const { running, report, feedback, copied } = state;
  const log = useRef<HTMLPreElement>(null);
  const shown = report !== null ? report : running ? "[RUN] 正在排查…" : feedback ? "[ERROR] 排查未完成" : "等待排查";

  useEffect(() => {
    if (log.current) log.current.scrollTop = 0;
  }, [report, running]);

  return (
    <div className="diagnostics">
      <p className="diagnostics-intro">遇到对话一直重连、无法对话或回复慢？排查后可复制报告，发给客服协助处理。</p>
      <pre ref={log} className="code-pane diagnostics-log" tabIndex={0} aria-label="排查日志">
        {shown}
      </pre>
      <p className="diagnostics-feedback" aria-live="polite">
        {feedback}
      </p>
      <div className="diagnostics-actions">
        <button type="button" className="primary" disabled={running} onClick={onRun}>
          {running ? "正在排查…" : report !== null ? "再次排查" : "开始排查"}
        </button>
        {report !== null ? (
          <button type="button" className="secondary" title={copied ? "已复制" : "复制报告"} onClick={onCopy}>
            {copied ? <CheckIcon /> : <CopyIcon />}
            复制报告
          </button>
        ) : null}
      </div>
    </div>
  );
}
