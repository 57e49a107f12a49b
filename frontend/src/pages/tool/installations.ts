import type { CheckResult } from "../../commands";

export interface Installation {
  id: string;
  kind: "cli" | "desktop" | "claude" | string;
  runtimeVersion?: string | null;
  appVersion?: string | null;
}

export type Selection =
  | { mode: "auto" }
  | { mode: "installed"; id: string }
  | { mode: "manual"; kind: "cli" | "desktop" | string; runtimeVersion?: string | null; appVersion?: string | null };

// A detected runtime, or a version chosen by hand, as the version row shows it.
export function formatInstallationLabel(installation: Omit<Installation, "id"> & { id?: string }): string {
  const runtime = installation.runtimeVersion || "未知";
  if (installation.kind === "claude") return `Claude Code · ${runtime}`;
  if (installation.kind === "cli") return `Codex CLI · ${runtime}`;
  const app = installation.appVersion ? ` ${installation.appVersion}` : "";
  return `桌面版${app} · 内核 ${runtime}`;
}

export function installationsOf(matching: CheckResult | null | undefined): Installation[] {
  const list = matching?.installations;
  return Array.isArray(list) ? (list.filter((item) => item && typeof item === "object") as Installation[]) : [];
}

export function selectionOf(matching: CheckResult | null | undefined): Selection | null {
  const selection = matching?.selection as Selection | undefined;
  return selection && typeof selection === "object" && typeof selection.mode === "string" ? selection : null;
}

// What the version row names: a manual choice itself, the chosen installation,
// else the first CLI with a version, any with a version, or the first at all.
export function shownInstallation(matching: CheckResult | null | undefined): (Omit<Installation, "id"> & { id?: string }) | null {
  const selection = selectionOf(matching);
  const list = installationsOf(matching);
  if (selection?.mode === "manual") return selection;
  if (selection?.mode === "installed") return list.find((item) => item.id === selection.id) ?? null;
  return (
    list.find((item) => item.kind === "cli" && item.runtimeVersion) ??
    list.find((item) => item.runtimeVersion) ??
    list[0] ??
    null
  );
}

export function hasKind(matching: CheckResult | null | undefined, kind: string): boolean {
  return installationsOf(matching).some((item) => item.kind === kind);
}

// The desktop app is offered only where it exists for the platform.
export function offerDesktop(tool: string, matching: CheckResult | null | undefined, platform: string | undefined): boolean {
  return tool === "codex" && !!matching && !hasKind(matching, "desktop") && (platform === "windows" || platform === "macos");
}

export function desktopOfferText(platform: string | undefined): string {
  return platform === "windows" ? "安装桌面版" : "下载桌面版";
}

export const DESKTOP_HINT_KEY = "lumivane.desktop-install-hint-dismissed";

export function readDesktopHintDismissed(): boolean {
  try {
    return window.localStorage.getItem(DESKTOP_HINT_KEY) === "true";
  } catch {
    return false;
  }
}

export function storeDesktopHintDismissed(): void {
  try {
    window.localStorage.setItem(DESKTOP_HINT_KEY, "true");
  } catch {
    // A hint that comes back once more is no harm.
  }
}
