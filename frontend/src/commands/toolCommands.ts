import { invoke } from "../shell/bridge";
import type { CheckResult, ConfigureAnswer, Connection, Inspection, Mapping, Tool } from "./types";

type Args = Record<string, unknown>;

// Sends the named keys in the wrapper's order, leaves unset ones out and puts
// `tool` last, so an argument can never replace the set's own tool.
function call<T>(command: string, keys: readonly string[], given: Args | undefined, tool: Tool, defaults: Args = {}): Promise<T> {
  const payload: Args = {};
  for (const key of keys) {
    const value = given && given[key] !== undefined ? given[key] : defaults[key];
    if (value !== undefined) payload[key] = value;
  }
  payload.tool = tool;
  return invoke<T>(command, payload);
}

export interface PreviewArgs {
  baseUrl?: string;
  model?: string;
  keepOfficialLogin?: boolean;
  modelChannel?: string | null;
  mapping?: Mapping | null;
  speed?: string | null;
}

export interface ConfigureArgs {
  connection?: Connection;
  keepOfficialLogin?: boolean;
  mapping?: Mapping | null;
  modelChannel?: string | null;
  speed?: string | null;
  // The revision of the read the form was laid on; a changed file is refused.
  revision?: string | null;
}

export interface ToolCommands {
  openWallet(): Promise<unknown>;
  quota(args?: { channel?: string | null }): Promise<unknown>;
  windowsDiagnostics(args?: { baseUrl?: string }): Promise<unknown>;
  check(args?: { selection?: unknown; force?: boolean }): Promise<CheckResult>;
  updateTemplate(): Promise<CheckResult>;
  // `desktop`: an empty key stands for the Claude desktop profile's stored key, not Claude Code's.
  models(args?: { apiKey?: string; baseUrl?: string; desktop?: boolean }): Promise<string[]>;
  inspect(): Promise<Inspection>;
  hasOfficialLogin(): Promise<boolean>;
  officialLoginStatus(): Promise<{ status: "chatgpt" | "apiKey" | "missing"; canLogin: boolean }>;
  loginOfficial(): Promise<boolean>;
  cancelOfficialLogin(): Promise<unknown>;
  choose(): Promise<Inspection>;
  openConfigFile(): Promise<unknown>;
  preview(args?: PreviewArgs): Promise<string>;
  configure(args?: ConfigureArgs): Promise<ConfigureAnswer>;
  switchChannel(args?: { channel?: string | null }): Promise<unknown>;
  switchLoginPreference(args?: { enabled?: boolean }): Promise<unknown>;
  switchSpeed(args?: { speed?: string | null }): Promise<unknown>;
  updateConnection(args?: { update?: unknown }): Promise<unknown>;
  switchTransport(args?: { supportsWebsockets?: boolean }): Promise<unknown>;
  incoming(args?: { keepOfficialLogin?: boolean }): Promise<ConfigureAnswer | null>;
  backups(): Promise<unknown>;
  backupPreview(args?: { id?: string }): Promise<unknown>;
  restore(args?: { id?: string }): Promise<{ canceled: boolean }>;
  deleteBackup(args?: { id?: string }): Promise<{ canceled: boolean }>;
  openClaudeInstaller(): Promise<unknown>;
  openClaudeDesktopInstaller(): Promise<unknown>;
  openClaudeDesktopOfflineInstaller(): Promise<unknown>;
  claudeDesktopInstallation(): Promise<unknown>;
  claudeDesktopStatus(): Promise<unknown>;
  incomingClaudeDesktop(): Promise<unknown>;
  configureClaudeDesktop(args?: { connection?: Connection; options?: unknown; revision?: string | null }): Promise<unknown>;
  openChatgptInstaller(args?: { directDownload?: boolean }): Promise<unknown>;
}

export function createToolCommands(tool: Tool): ToolCommands {
  const speedKeys = tool === "codex" ? ["speed"] : [];
  const none: readonly string[] = [];
  return {
    openWallet: () => call("open_wallet", none, undefined, tool),
    quota: (args) => call("quota", ["channel"], args, tool),
    windowsDiagnostics: (args) => call("windows_diagnostics", ["baseUrl"], args, tool),
    check: (args) => call("check", ["selection", "force"], args, tool, { selection: null, force: false }),
    updateTemplate: () => call("update_template", none, undefined, tool),
    models: (args) => call("models", ["apiKey", "baseUrl", "desktop"], args, tool),
    inspect: () => call("inspect", none, undefined, tool),
    hasOfficialLogin: () => call("has_official_login", none, undefined, tool),
    officialLoginStatus: () => call("official_login_status", none, undefined, tool),
    loginOfficial: () => call("login_official", none, undefined, tool),
    cancelOfficialLogin: () => call("cancel_official_login", none, undefined, tool),
    choose: () => call("choose", none, undefined, tool),
    openConfigFile: () => call("open_config_file", none, undefined, tool),
    preview: (args) =>
      call("preview", ["baseUrl", "model", "keepOfficialLogin", "modelChannel", "mapping", ...speedKeys], args as Args, tool),
    configure: (args) =>
      call("configure", ["connection", "keepOfficialLogin", "mapping", "modelChannel", ...speedKeys, "revision"], args as Args, tool),
    switchChannel: (args) => call("switch_channel", ["channel"], args, tool),
    switchLoginPreference: (args) => call("switch_login_preference", ["enabled"], args, tool),
    switchSpeed: (args) => call("switch_speed", ["speed"], args, tool),
    updateConnection: (args) => call("update_connection", ["update"], args, tool),
    switchTransport: (args) => call("switch_transport", ["supportsWebsockets"], args, tool),
    incoming: (args) => call("incoming", ["keepOfficialLogin"], args, tool),
    backups: () => call("backups", none, undefined, tool),
    backupPreview: (args) => call("backup_preview", ["id"], args, tool),
    restore: (args) => call("restore", ["id"], args, tool),
    deleteBackup: (args) => call("delete_backup", ["id"], args, tool),
    openClaudeInstaller: () => call("open_claude_installer", none, undefined, tool),
    openClaudeDesktopInstaller: () => call("open_claude_desktop_installer", none, undefined, tool),
    openClaudeDesktopOfflineInstaller: () => call("open_claude_desktop_offline_installer", none, undefined, tool),
    claudeDesktopInstallation: () => call("claude_desktop_installation", none, undefined, tool),
    claudeDesktopStatus: () => call("claude_desktop_status", none, undefined, tool),
    incomingClaudeDesktop: () => call("incoming_claude_desktop", none, undefined, tool),
    configureClaudeDesktop: (args) => call("configure_claude_desktop", ["connection", "options", "revision"], args, tool),
    openChatgptInstaller: (args) =>
      call("open_chatgpt_installer", ["directDownload"], args, tool, { directDownload: false }),
  };
}

// The sets that serve screens regardless of the open tab.
let shared: { codex: ToolCommands; claude: ToolCommands } | undefined;
export function sharedCommands(): { codex: ToolCommands; claude: ToolCommands } {
  shared ??= { codex: createToolCommands("codex"), claude: createToolCommands("claude") };
  return shared;
}
