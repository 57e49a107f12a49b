import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, type ToolCommands } from "../../commands";
import type { RunAction } from "../../app/useToolPage";
import type { OfficialLoginStatus } from "./OfficialDialogs";

export const STILL_MISSING = "当前配置目录仍未检测到 ChatGPT 登录，请重试。";

export interface OfficialSignInInput {
  commands: Pick<ToolCommands, "hasOfficialLogin" | "officialLoginStatus" | "loginOfficial" | "cancelOfficialLogin">;
  runAction: RunAction;
  setDialogError: (text: string) => void;
  setKeep: (keep: boolean) => void;
  hideTooltip: () => void;
  // The channel switch itself (switch, re-inspect, success status) for "official".
  switchToOfficial: () => Promise<void>;
}

// The keep-login confirmation and the sign-in that precedes the official channel.
export function useOfficialSignIn({ commands, runAction, setDialogError, setKeep, hideTooltip, switchToOfficial }: OfficialSignInInput) {
  const [confirmKeepOpen, setConfirmKeepOpen] = useState(false);
  const [officialStatus, setOfficialStatus] = useState<OfficialLoginStatus | null>(null);
  const [signingIn, setSigningIn] = useState(false);
  const switchRef = useRef(switchToOfficial);
  switchRef.current = switchToOfficial;

  const turnKeepOn = useCallback(() => {
    hideTooltip();
    void runAction(
      async () => {
        if (await commands.hasOfficialLogin()) setKeep(true);
        else setConfirmKeepOpen(true);
      },
      { clearStatus: false },
    );
  }, [commands, runAction, setKeep, hideTooltip]);

  // The channel switches only after reading the status "chatgpt".
  const recheck = useCallback(
    async (reportMissing: boolean) => {
      const status = await commands.officialLoginStatus();
      if (status.status !== "chatgpt") {
        setOfficialStatus(status);
        if (reportMissing) throw STILL_MISSING;
        return;
      }
      await switchRef.current();
      setOfficialStatus(null);
    },
    [commands],
  );

  const signIn = useCallback(() => {
    void runAction(
      async () => {
        setSigningIn(true);
        let signedIn: boolean;
        try {
          signedIn = await commands.loginOfficial();
        } finally {
          setSigningIn(false);
        }
        if (!signedIn) {
          setOfficialStatus(null);
          return;
        }
        await recheck(true);
      },
      { errorsToDialog: true },
    );
  }, [commands, runAction, recheck]);

  // Not a page action: the sign-in keeps the page busy while it waits.
  const cancelSignIn = useCallback(() => {
    commands.cancelOfficialLogin().catch((failure) => setDialogError(errorText(failure)));
  }, [commands, setDialogError]);

  // Signed in elsewhere: back in the window, the switch follows.
  const open = officialStatus !== null;
  useEffect(() => {
    if (!open) return undefined;
    const onFocus = () => void runAction(() => recheck(false), { errorsToDialog: true, clearStatus: false });
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [open, runAction, recheck]);

  return {
    turnKeepOn,
    confirmKeepOpen,
    keepAnyway: () => {
      setConfirmKeepOpen(false);
      setKeep(true);
    },
    closeConfirmKeep: () => setConfirmKeepOpen(false),
    officialStatus,
    openChannelDialog: setOfficialStatus,
    closeChannelDialog: () => setOfficialStatus(null),
    signingIn,
    signIn,
    cancelSignIn,
  };
}
