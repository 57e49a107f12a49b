import { useCallback, useEffect, useRef, useState } from "react";
import type { ToolCommands } from "../commands";
import { reportText, type DiagnosticsReport } from "./reportText";

export const COPIED_MS = 2000;

export interface DiagnosticsState {
  running: boolean;
  // The report as text, once a run answered.
  report: string | null;
  feedback: string;
  copied: boolean;
}

const IDLE: DiagnosticsState = { running: false, report: null, feedback: "", copied: false };

// The diagnostics run: a newer run or re-entering the view drops an older run's answer.
export function useDiagnostics(commands: Pick<ToolCommands, "windowsDiagnostics">, baseUrl: string) {
  const [state, setState] = useState<DiagnosticsState>(IDLE);
  const runs = useRef(0);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copyTimer.current), []);

  const reset = useCallback(() => {
    runs.current += 1;
    clearTimeout(copyTimer.current);
    setState(IDLE);
  }, []);

  const run = useCallback(async () => {
    const number = ++runs.current;
    clearTimeout(copyTimer.current);
    setState({ running: true, report: null, feedback: "", copied: false });
    try {
      const answer = (await commands.windowsDiagnostics({ baseUrl })) as DiagnosticsReport;
      if (number === runs.current) setState({ running: false, report: reportText(answer ?? {}), feedback: "", copied: false });
    } catch (failure) {
      if (number === runs.current)
        setState({ running: false, report: null, feedback: typeof failure === "string" ? failure : "排查未完成，请重试。", copied: false });
    }
  }, [commands, baseUrl]);

  const copy = useCallback(async () => {
    const text = state.report;
    if (text === null) return;
    try {
      await navigator.clipboard.writeText(text);
      clearTimeout(copyTimer.current);
      setState((old) => ({ ...old, feedback: "", copied: true }));
      copyTimer.current = setTimeout(() => setState((old) => ({ ...old, copied: false })), COPIED_MS);
    } catch {
      clearTimeout(copyTimer.current);
      setState((old) => ({ ...old, copied: false, feedback: "复制失败，请重试。" }));
    }
  }, [state.report]);

  return { state, reset, run, copy };
}
