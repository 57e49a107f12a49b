import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, type CheckResult, type ToolCommands } from "../../commands";
import {
  hasKind,
  installationsOf,
  offerDesktop as offersDesktop,
  readDesktopHintDismissed,
  storeDesktopHintDismissed,
} from "./installations";

export const INSTALL_POLL_MS = 10_000;

export interface VersionChoiceInput {
  tool: "codex" | "claude";
  platform: string | undefined;
  matching: CheckResult | null;
  setMatching: (matching: CheckResult | null) => void;
  busy: boolean;
  // The page's own commands; the dialog's match always uses the Codex set.
  commands: Pick<ToolCommands, "check" | "openChatgptInstaller">;
}

// The version dialog's page side, the ChatGPT installer with the poll that
// follows it, and the install hints.
export function useVersionChoice({ tool, platform, matching, setMatching, busy, commands }: VersionChoiceInput) {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [versionPending, setVersionPending] = useState(false);
  const [heldMatch, setHeldMatch] = useState<CheckResult | null>(null);
  const [installerOpening, setInstallerOpening] = useState(false);
  const [installerError, setInstallerError] = useState("");
  const [installPolling, setInstallPolling] = useState(false);
  const [desktopHintDismissed, setDesktopHintDismissed] = useState(readDesktopHintDismissed);
  const [claudeHintClosed, setClaudeHintClosed] = useState(false);

  const live = useRef({ dialogOpen, busy, heldMatch, installerOpening });
  live.current = { dialogOpen, busy, heldMatch, installerOpening };

  const openDialog = useCallback(() => setDialogOpen(true), []);

  const closeDialog = useCallback(() => {
    const held = live.current.heldMatch;
    if (held) setMatching(held);
    setHeldMatch(null);
    setDialogOpen(false);
  }, [setMatching]);

  // After a configure: the held match is dropped, not applied.
  const dropDialog = useCallback(() => {
    setHeldMatch(null);
    setDialogOpen(false);
  }, []);

  const onResult = useCallback(
    (result: CheckResult) => {
      if (live.current.dialogOpen) setHeldMatch(result);
      else setMatching(result);
    },
    [setMatching],
  );

  const openChatgptInstallerPage = useCallback(
    async (directDownload: boolean) => {
      if (live.current.installerOpening) return;
      setInstallerOpening(true);
      setInstallerError("");
      try {
        await commands.openChatgptInstaller({ directDownload });
        setInstallPolling(!!matching && installationsOf(matching).length === 0);
      } catch (failure) {
        setInstallerError(errorText(failure));
      } finally {
        setInstallerOpening(false);
      }
    },
    [commands, matching],
  );

  useEffect(() => {
    if (!installPolling) return undefined;
    let gone = false;
    let inFlight = false;
    const poll = async () => {
      if (inFlight || live.current.busy || live.current.dialogOpen) return;
      inFlight = true;
      try {
        const answer = await commands.check({ selection: null, force: true });
        if (gone || live.current.busy || live.current.dialogOpen) return;
        setMatching(answer);
        if (installationsOf(answer).length > 0) setInstallPolling(false);
      } catch {
        // A failed poll is retried at the next turn.
      } finally {
        inFlight = false;
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), INSTALL_POLL_MS);
    window.addEventListener("focus", poll);
    return () => {
      gone = true;
      clearInterval(timer);
      window.removeEventListener("focus", poll);
    };
  }, [installPolling, commands, setMatching]);

  const offerDesktop = offersDesktop(tool, matching, platform);
  const templateProblem = !!matching?.needsSelection || (versionPending && !dialogOpen);
  const wantsClaudeHint = tool === "claude" && !!matching && installationsOf(matching).length === 0 && !claudeHintClosed;
  const wantsCodexHint = tool === "codex" && offerDesktop && hasKind(matching, "cli") && !desktopHintDismissed;

  const dismissHint = useCallback(() => {
    if (tool === "claude") {
      setClaudeHintClosed(true);
      return;
    }
    setDesktopHintDismissed(true);
    storeDesktopHintDismissed();
  }, [tool]);

  return {
    dialogOpen,
    openDialog,
    closeDialog,
    dropDialog,
    onResult,
    setVersionPending,
    versionPending,
    // What the dialog shows: a match it holds, else the page's.
    dialogMatching: heldMatch ?? matching,
    installerOpening,
    installerError,
    clearInstallerError: () => setInstallerError(""),
    openChatgptInstallerPage,
    installPolling,
    offerDesktop,
    templateProblem,
    // The page adds its own conditions (view, status, installer error) on top.
    wantsInstallHint: !templateProblem && (wantsClaudeHint || wantsCodexHint),
    dismissHint,
  };
}

export type VersionChoice = ReturnType<typeof useVersionChoice>;
