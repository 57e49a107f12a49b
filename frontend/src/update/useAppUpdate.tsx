import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { checkGithubUpdate } from "../commands";
import {
  appVersion,
  checkForUpdate,
  closeResource,
  downloadUpdate,
  installUpdate,
  restartApp,
  type DownloadEvent,
  type UpdateDescription,
} from "../shell/updater";
import { UpdateRow, type UpdatePhase } from "./UpdateRow";

export const FIRST_CHECK_DELAY_MS = 5_000;
export const CHECK_INTERVAL_MS = 4 * 60 * 60 * 1000;

export const DOWNLOAD_FAILED = "下载或校验失败，点击重试";
export const INSTALL_FAILED = "安装失败，点击重试";
export const RESTART_FAILED = "重启失败，点击重试";

// An update the shell holds for this page; `bytesRid` once its bytes are downloaded.
interface HeldUpdate {
  rid: number;
  version: string;
  bytesRid?: number;
}

// The host page's action runner: it may drop the task while another action runs.
export type UpdateRunner = (task: () => Promise<void>, options?: { clearStatus?: boolean }) => unknown;

export interface AppUpdate {
  available: boolean;
  row: ReactNode;
}

function held(description: UpdateDescription | null | undefined): HeldUpdate | null {
  return description ? { rid: description.rid, version: description.version } : null;
}

// The release check, asked when the updater's own check fails and to retry a
// failed download of the version the updater offered.
export async function checkReleaseFallback(expectedVersion?: string): Promise<HeldUpdate | null> {
  return held((await checkGithubUpdate(expectedVersion)) as UpdateDescription | null);
}

// Closes the downloaded bytes first, then the update; failures are of no interest.
function release(update: HeldUpdate | null) {
  if (!update) return;
  if (update.bytesRid !== undefined) void closeResource(update.bytesRid).catch(() => undefined);
  void closeResource(update.rid).catch(() => undefined);
}

// The update controller of one page: checks 5 s after the page is created and
// every 4 hours, and offers the settings dialog's update row, which downloads,
// installs and restarts. Nothing else about updates is ever shown.
export function useAppUpdate(busy: boolean, run: UpdateRunner): AppUpdate {
  const [currentVersion, setCurrentVersion] = useState("");
  const [phase, setPhaseState] = useState<UpdatePhase>("idle");
  const [statusText, setStatusText] = useState("");
  const [newVersion, setNewVersion] = useState("");
  const [progress, setProgress] = useState<number | null>(null);

  const phaseRef = useRef<UpdatePhase>("idle");
  const heldUpdate = useRef<HeldUpdate | null>(null);
  const releaseCheckUpdate = useRef<HeldUpdate | null>(null);
  const working = useRef(false);
  const installed = useRef(false);
  const shown = useRef(true);
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const runRef = useRef(run);
  runRef.current = run;

  // State changes of a page that has gone are not shown.
  const show = useCallback((next: UpdatePhase, text?: string) => {
    if (!shown.current) return;
    phaseRef.current = next;
    setPhaseState(next);
    if (text !== undefined) setStatusText(text);
  }, []);

  const check = useCallback(async (): Promise<HeldUpdate | null> => {
    if (working.current || heldUpdate.current || installed.current) return null;
    working.current = true;
    show("checking", "");
    try {
      let answer: HeldUpdate | null;
      try {
        answer = held(await checkForUpdate());
      } catch {
        try {
          answer = await checkReleaseFallback();
          releaseCheckUpdate.current = answer;
        } catch {
          // Both sources failed: silent, and the version found earlier stays.
          show("idle", "");
          return null;
        }
      }
      if (!shown.current) {
        release(answer);
        return null;
      }
      heldUpdate.current = answer;
      setNewVersion(answer?.version ?? "");
      show(answer ? "available" : "idle", "");
      return answer;
    } finally {
      working.current = false;
    }
  }, [show]);

  const download = useCallback(async (update: HeldUpdate) => {
    if (shown.current) setProgress(null);
    let total = 0;
    let received = 0;
    update.bytesRid = await downloadUpdate(update.rid, (message: DownloadEvent) => {
      if (!shown.current) return;
      if (message.event === "Started") total = message.data?.contentLength ?? 0;
      else if (message.event === "Progress") received += message.data.chunkLength;
      else return;
      if (total !== 0) setProgress(Math.min(100, Math.round((received / total) * 100)));
    });
  }, []);

  const updateStep = useCallback(
    async (pressed: UpdatePhase) => {
      if (pressed === "installed") {
        working.current = true;
        show("restarting");
        try {
          await restartApp();
        } catch {
          show("installed", RESTART_FAILED);
        }
        working.current = false;
        return;
      }
      let update = heldUpdate.current ?? (await check());
      if (!update) return;
      working.current = true;
      let downloaded = pressed === "ready";
      try {
        if (!downloaded) {
          show("downloading", "");
          try {
            await download(update);
          } catch (failure) {
            if (update === releaseCheckUpdate.current || !shown.current) throw failure;
            const retry = await checkReleaseFallback(update.version);
            if (!retry) throw failure;
            if (!shown.current) {
              release(retry);
              return;
            }
            release(update);
            heldUpdate.current = retry;
            releaseCheckUpdate.current = retry;
            update = retry;
            await download(update);
          }
          downloaded = true;
        }
        show("installing");
        await installUpdate(update.rid, update.bytesRid as number);
        installed.current = true;
        heldUpdate.current = null;
        release(update);
        show("restarting", "");
        await restartApp();
      } catch {
        if (installed.current) show("installed", RESTART_FAILED);
        else if (downloaded) show("ready", INSTALL_FAILED);
        else {
          show("error", DOWNLOAD_FAILED);
          heldUpdate.current = null;
          release(update);
        }
      } finally {
        working.current = false;
      }
    },
    [check, download, show],
  );

  const press = useCallback(async () => {
    if (working.current || busyRef.current) return;
    const pressed = phaseRef.current;
    if (!heldUpdate.current && pressed !== "installed") {
      if (!(await check())) return;
    }
    runRef.current(() => updateStep(pressed), { clearStatus: false });
  }, [check, updateStep]);

  useEffect(() => {
    shown.current = true;
    appVersion().then(
      (version) => {
        if (shown.current && typeof version === "string") setCurrentVersion(version);
      },
      () => undefined,
    );
    const first = setTimeout(() => void check(), FIRST_CHECK_DELAY_MS);
    const repeat = setInterval(() => void check(), CHECK_INTERVAL_MS);
    return () => {
      shown.current = false;
      clearTimeout(first);
      clearInterval(repeat);
      release(heldUpdate.current);
      heldUpdate.current = null;
    };
  }, [check]);

  const row = (
    <UpdateRow
      phase={phase}
      statusText={statusText}
      newVersion={newVersion}
      currentVersion={currentVersion}
      progress={progress}
      busy={busy}
      onPress={() => void press()}
    />
  );
  return { available: newVersion !== "", row };
}
