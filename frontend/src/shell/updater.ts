import { createChannel, invoke } from "./bridge";

// The update the shell's updater (or the release check) found, kept in the
// shell's resource table under `rid`.
export interface UpdateDescription {
  rid: number;
  version: string;
  currentVersion?: string;
  body?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const CHECK_TIMEOUT_MS = 15_000;
export const DOWNLOAD_TIMEOUT_MS = 120_000;

export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export function checkForUpdate(): Promise<UpdateDescription | null> {
  return invoke("plugin:updater|check", { timeout: CHECK_TIMEOUT_MS });
}

// Answers the resource id of the verified bytes.
export function downloadUpdate(rid: number, onEvent: (event: DownloadEvent) => void): Promise<number> {
  return invoke("plugin:updater|download", { onEvent: createChannel(onEvent), rid, timeout: DOWNLOAD_TIMEOUT_MS });
}

export function installUpdate(updateRid: number, bytesRid: number): Promise<void> {
  return invoke("plugin:updater|install", { updateRid, bytesRid });
}

export function closeResource(rid: number): Promise<void> {
  return invoke("plugin:resources|close", { rid });
}

export function restartApp(): Promise<void> {
  return invoke("plugin:process|restart");
}
