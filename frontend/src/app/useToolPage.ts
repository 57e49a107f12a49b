import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import {
  errorText,
  subscribeIncoming,
  type CheckResult,
  type ConfigureAnswer,
  type Inspection,
  type Tool,
  type ToolCommands,
} from "../commands";
import type { DraftSlots, ToolDraft } from "./drafts";
import { settleInspection, type FirstStart, type SettledInspection } from "./firstStart";
import { platformFromSummary, setPlatform } from "../appearance/appearance";
import { showWindow } from "../shell/bridge";
import { readOnReturn } from "../runtime/windowReturn";

// Where a summary comes from: a read (the start, a tab's return, a read after
// a refused write) leaves the user's edits on the form; a write of the page's
// own or another file chosen or restored lays the form anew.
export type SummaryOrigin = "read" | "written" | "replaced";

export interface RunOptions {
  errorsToDialog?: boolean;
  clearStatus?: boolean;
}

export type RunAction = (task: () => Promise<void>, options?: RunOptions) => Promise<void>;

export interface ToolPageHooks {
  // Lays a summary on the page's form (see SummaryOrigin).
  applyInspection?: (summary: Inspection, origin: SummaryOrigin) => void;
  // The page's view change after a configure or an applied link.
  onConfigured?: () => void;
  // The "保留官方登录" checkbox when the user changed it; else undefined, and
  // a link keeps the file's own value.
  keepOfficialLogin?: () => boolean | undefined;
}

export interface ToolPage {
  starting: boolean;
  busy: boolean;
  status: string;
  statusSuccess: boolean;
  setStatus: (status: string, success?: boolean) => void;
  dialogError: string;
  setDialogError: (text: string) => void;
  inspection: Inspection | null;
  setInspection: (summary: Inspection | null) => void;
  // Stores a summary and applies it to the fields (through the page's hook).
  applySummary: (summary: Inspection, origin: SummaryOrigin) => void;
  matching: CheckResult | null;
  setMatching: (matching: CheckResult | null) => void;
  runAction: RunAction;
  afterConfigure: (answer: ConfigureAnswer) => Promise<void>;
  // The draft the page was created from, if any: its fields are the page's start values.
  startDraft: ToolDraft | undefined;
  // Keeps what the user typed while another tab is open (only once a summary exists).
  saveDraft: (fields: DraftInput) => void;
}

export type DraftInput = Omit<ToolDraft, "inspection" | "matching">;

// The life of a tool page: its start order, its one-at-a-time action runner
// and the links that arrive while it is shown.
// One page serves one tool for its whole life (the shell keys it by tool), so
// the command set it was created with is the one it keeps.
export function useToolPage(
  tool: Tool,
  givenCommands: ToolCommands,
  drafts: DraftSlots,
  hooks: ToolPageHooks = {},
  first?: FirstStart,
): ToolPage {
  const [commands] = useState(() => givenCommands);
  const [early] = useState(() => first?.take(tool));
  const [startDraft] = useState(() => drafts.get(tool));
  const [starting, setStarting] = useState(true);
  const [busy, setBusy] = useState(true);
  const [status, setStatusText] = useState("");
  const [statusSuccess, setStatusSuccess] = useState(false);
  const [dialogError, setDialogError] = useState("");
  const [inspection, setInspection] = useState<Inspection | null>(startDraft?.inspection ?? null);
  const [matching, setMatching] = useState<CheckResult | null>(startDraft?.matching ?? null);

  const running = useRef(true); // the start holds the running mark
  // Counts the actions begun: a quiet read that an action overtook is stale.
  const actionsBegun = useRef(0);
  const inspectionNow = useRef(inspection);
  inspectionNow.current = inspection;
  const linkWaiting = useRef(false);
  const shown = useRef(true);
  const hooksRef = useRef(hooks);
  hooksRef.current = hooks;

  const setStatus = useCallback((text: string, success = false) => {
    setStatusText(text);
    setStatusSuccess(success);
  }, []);

  const applySummary = useCallback((summary: Inspection, origin: SummaryOrigin) => {
    setInspection(summary);
    if (summary.platform) setPlatform(platformFromSummary(summary.platform));
    hooksRef.current.applyInspection?.(summary, origin);
  }, []);

  const saveDraft = useCallback(
    (fields: DraftInput) => {
      if (inspection) drafts.set(tool, { ...fields, inspection, matching });
    },
    [drafts, tool, inspection, matching],
  );

  const afterConfigure = useCallback(
    async (answer: ConfigureAnswer) => {
      hooksRef.current.onConfigured?.();
      try {
        const summary = await commands.inspect();
        if (shown.current) applySummary(summary, "written");
        const checked = await commands.check();
        if (shown.current) setMatching(checked);
      } catch (error) {
        if (shown.current) setStatus(errorText(error));
      }
      if (shown.current && answer?.warning) setStatus(answer.warning);
    },
    [commands, applySummary, setStatus],
  );

  const applyIncomingRef = useRef<() => void>(() => undefined);

  const runAction = useCallback<RunAction>(
    async (task, { errorsToDialog = false, clearStatus = true } = {}) => {
      if (running.current) return;
      running.current = true;
      actionsBegun.current += 1;
      setBusy(true);
      if (clearStatus) setStatus("");
      setDialogError("");
      try {
        await task();
      } catch (error) {
        if (shown.current) {
          setStatusSuccess(false);
          if (errorsToDialog) setDialogError(errorText(error));
          else setStatusText(errorText(error));
        }
      } finally {
        running.current = false;
        if (shown.current) {
          setBusy(false);
          if (linkWaiting.current) applyIncomingRef.current();
        }
      }
    },
    [setStatus],
  );

  const applyIncoming = useCallback(() => {
    if (running.current) {
      linkWaiting.current = true;
      return;
    }
    linkWaiting.current = false;
    void runAction(
      async () => {
        const keepOfficialLogin = hooksRef.current.keepOfficialLogin?.();
        const answer = await commands.incoming(keepOfficialLogin === undefined ? {} : { keepOfficialLogin });
        if (answer === null || answer === undefined) return;
        setStatus("");
        await afterConfigure(answer);
      },
      { clearStatus: false },
    );
  }, [commands, runAction, afterConfigure, setStatus]);
  applyIncomingRef.current = applyIncoming;

  const applyFirst = useCallback(
    (first: SettledInspection) => {
      // Without a fresh read the draft's own read stays under the edits: a
      // write carries its revision, so a file changed since is refused.
      if (first.ok) applySummary(first.summary, "read");
      else setStatus(errorText(first.error));
    },
    [applySummary, setStatus],
  );

  // An answer that was in hand before the first render is applied while that
  // render commits, and the window is shown at once: the first frame holds it.
  const shownEarly = useRef(false);
  useLayoutEffect(() => {
    const settled = early?.settled();
    if (!settled || shownEarly.current) return;
    shownEarly.current = true;
    applyFirst(settled);
    void showWindow().catch(() => undefined);
  }, [early, applyFirst]);

  useEffect(() => {
    shown.current = true;
    running.current = true;
    const onIncoming = () => applyIncomingRef.current();
    const unsubscribe = early ? early.incoming.attach(onIncoming) : subscribeIncoming(onIncoming);
    const show = () => showWindow().catch(() => undefined);
    void (async () => {
      if (!shownEarly.current) {
        const settled = await (early ? early.answer : settleInspection(commands.inspect()));
        if (shown.current) applyFirst(settled);
        await show();
      }
      try {
        const checked = await commands.check();
        if (shown.current) setMatching(checked);
      } catch (error) {
        if (shown.current) setStatus(errorText(error));
      }
      if (shown.current) {
        running.current = false;
        setStarting(false);
        setBusy(false);
        applyIncomingRef.current();
      }
      await show();
    })();
    return () => {
      shown.current = false;
      unsubscribe();
    };
  }, [commands, early, applyFirst, setStatus]);

  // A return to the window shows the file's values under the user's edits.
  useEffect(
    () =>
      readOnReturn({
        idle: () => shown.current && !running.current,
        actionsBegun: () => actionsBegun.current,
        read: () => commands.inspect(),
        take: (summary) => {
          if (JSON.stringify(summary) !== JSON.stringify(inspectionNow.current)) applySummary(summary, "read");
        },
        failed: (error) => setStatus(errorText(error)),
      }),
    [commands, applySummary, setStatus],
  );

  return {
    starting,
    busy,
    status,
    statusSuccess,
    setStatus,
    dialogError,
    setDialogError,
    inspection,
    setInspection,
    applySummary,
    matching,
    setMatching,
    runAction,
    afterConfigure,
    startDraft,
    saveDraft,
  };
}
