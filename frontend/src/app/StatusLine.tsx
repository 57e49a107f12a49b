import type { ReactNode } from "react";
import { isKeyFieldError } from "../commands";
import { InstallerErrorBanner } from "../controls/InstallerErrorBanner";
import { StatusBanner, type StatusKind } from "../controls/StatusBanner";

export type PageView = "config" | "success" | "history";

// A key-field error shows under the key field (config view, no success), not here.
export function keyFieldError(status: string, success: boolean, view: PageView): string {
  return view === "config" && !success && isKeyFieldError(status) ? status : "";
}

export interface StatusSources {
  statusText: string;
  success: boolean;
  installerError?: string;
  templateProblem?: ReactNode;
  installHint?: ReactNode;
}

export interface StatusChoice {
  banner: "installer" | "status";
  visible: boolean;
  kind: StatusKind;
  message: ReactNode;
  // What the close button clears, when there is one.
  closes: "status" | "installer" | "hint" | null;
}

// The one status line: the page's own message first, then the installer
// error, the template-match problem and the install hint.
export function chooseStatus({ statusText, success, installerError, templateProblem, installHint }: StatusSources): StatusChoice {
  if (statusText === "" && installerError) {
    return { banner: "installer", visible: true, kind: "error", message: installerError, closes: "installer" };
  }
  const visible = statusText !== "" || Boolean(installerError) || Boolean(templateProblem) || Boolean(installHint);
  if (statusText !== "") {
    const kind = success ? "success" : statusText === "请点击一键配置" ? "info" : "error";
    return { banner: "status", visible, kind, message: statusText, closes: "status" };
  }
  // A template-match problem cannot be closed.
  if (templateProblem) return { banner: "status", visible, kind: "error", message: templateProblem, closes: null };
  if (installHint) return { banner: "status", visible, kind: installerError ? "error" : "info", message: installHint, closes: installerError ? "installer" : "hint" };
  return { banner: "status", visible, kind: "info", message: "", closes: null };
}

export interface StatusLineProps extends StatusSources {
  onCloseStatus: () => void;
  onCloseInstallerError?: () => void;
  onDismissHint?: () => void;
  formWidth?: boolean;
}

// The page's one status line at the bottom of the window.
export function StatusLine({ onCloseStatus, onCloseInstallerError, onDismissHint, formWidth, ...sources }: StatusLineProps) {
  const choice = chooseStatus(sources);
  if (choice.banner === "installer") {
    return <InstallerErrorBanner key={sources.installerError} message={sources.installerError!} onClose={() => onCloseInstallerError?.()} />;
  }
  const close =
    choice.closes === "status" ? onCloseStatus : choice.closes === "installer" ? onCloseInstallerError : choice.closes === "hint" ? onDismissHint : undefined;
  return (
    <StatusBanner visible={choice.visible} kind={choice.kind} message={choice.message} formWidth={formWidth} onClose={close} />
  );
}
