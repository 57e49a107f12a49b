export type Appearance = "system" | "dark" | "light";
export type Theme = "dark" | "light";
export type Platform = "darwin" | "windows" | "linux";

export const APPEARANCE_KEY = "lumivane.appearance";

export function readAppearance(): Appearance {
  try {
    const stored = window.localStorage.getItem(APPEARANCE_KEY);
    return stored === "dark" || stored === "light" ? stored : "system";
  } catch {
    return "system";
  }
}

export function writeAppearance(choice: Appearance): void {
  try {
    window.localStorage.setItem(APPEARANCE_KEY, choice);
  } catch {
    // Storage refused: the choice still holds for this window.
  }
}

export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

export function themeFor(choice: Appearance): Theme {
  if (choice === "system") return systemPrefersDark() ? "dark" : "light";
  return choice;
}

export function applyAppearance(choice: Appearance): void {
  const theme = themeFor(choice);
  const root = document.documentElement;
  root.dataset.theme = theme;
}

export function platformFromText(text: string): Platform {
  const lower = text.toLowerCase();
  if (lower.includes("mac")) return "darwin";
  if (lower.includes("win")) return "windows";
  return "linux";
}

export function webViewPlatformText(): string {
  const nav = navigator as Navigator & { userAgentData?: { platform?: string } };
  return nav.userAgentData?.platform || nav.platform || nav.userAgent || "";
}

export function setPlatform(platform: string): void {
  document.body.dataset.platform = platform;
}

// The summary's platform names macOS "macos"; the sheet keys on "darwin".
export function platformFromSummary(platform: string): string {
  return platform === "macos" ? "darwin" : platform;
}
