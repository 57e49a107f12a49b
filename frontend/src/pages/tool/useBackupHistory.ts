import { useCallback, useState } from "react";
import type { ToolCommands } from "../../commands";
import type { RunAction } from "../../app/useToolPage";
import { readBackupPreview, readBackupRows, type BackupPreview, type BackupRow } from "./backupRecords";

export interface BackupHistoryInput {
  commands: Pick<ToolCommands, "backups" | "backupPreview" | "restore" | "deleteBackup">;
  runAction: RunAction;
  dialogError: string;
  showHistory: () => void;
  // Loads the restored configuration into the form.
  reloadForm: () => Promise<void>;
}

// The backup list, the masked preview, and restore and delete, whose
// confirmation the back end asks itself.
export function useBackupHistory({ commands, runAction, dialogError, showHistory, reloadForm }: BackupHistoryInput) {
  const [rows, setRows] = useState<BackupRow[]>([]);
  const [preview, setPreview] = useState<BackupPreview | null>(null);

  const loadRows = useCallback(async () => setRows(readBackupRows(await commands.backups())), [commands]);

  const open = useCallback(() => {
    void runAction(async () => {
      await loadRows();
      showHistory();
    });
  }, [runAction, loadRows, showHistory]);

  const refresh = useCallback(() => void runAction(loadRows), [runAction, loadRows]);

  const view = useCallback(
    (id: string) => void runAction(async () => setPreview(readBackupPreview(await commands.backupPreview({ id })))),
    [commands, runAction],
  );

  const restore = useCallback(
    (id: string, fromDialog: boolean) =>
      void runAction(
        async () => {
          const answer = await commands.restore({ id });
          if (answer?.canceled) return;
          setPreview(null);
          await loadRows();
          await reloadForm();
        },
        { errorsToDialog: fromDialog },
      ),
    [commands, runAction, loadRows, reloadForm],
  );

  const remove = useCallback(
    (id: string) =>
      void runAction(
        async () => {
          const answer = await commands.deleteBackup({ id });
          if (answer?.canceled) return;
          setPreview(null);
          await loadRows();
        },
        { errorsToDialog: true },
      ),
    [commands, runAction, loadRows],
  );

  return {
    rows,
    preview,
    // The dialog shows the failure of its own actions only while it is open.
    previewStatus: preview ? dialogError : "",
    open,
    refresh,
    view,
    restore,
    remove,
    closePreview: () => setPreview(null),
  };
}

export type BackupHistory = ReturnType<typeof useBackupHistory>;
