import { useMemo, useState, type ReactNode } from "react";
import { createToolCommands } from "../commands";
import { ThemeSwitch } from "../appearance/ThemeSwitch";
import { Modal } from "../controls/Modal";
import { ChevronRightIcon, SettingsIcon } from "../icons/icons";
import { DiagnosticsView } from "./DiagnosticsView";
import { useDiagnostics } from "./useDiagnostics";

export interface SettingsDialogProps {
  // The host page's address field, handed to the diagnostics run unchecked.
  baseUrl: string;
  isWindows: boolean;
  updateAvailable?: boolean;
  updateRow?: ReactNode;
  historyBusy?: boolean;
  onOpenHistory?: () => void;
}

// The gear button of a page header and the dialog it opens. The host keeps it
// mounted, so a closed dialog keeps its diagnostics until the host drops it.
export function SettingsDialog({ baseUrl, isWindows, updateAvailable = false, updateRow, historyBusy = false, onOpenHistory }: SettingsDialogProps) {
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<"settings" | "diagnostics">("settings");
  const commands = useMemo(() => createToolCommands("codex"), []);
  const diagnostics = useDiagnostics(commands, baseUrl);

  const enterDiagnostics = () => {
    diagnostics.reset();
    setMode("diagnostics");
  };

  return (
    <>
      <button
        type="button"
        className="icon-button settings-button"
        aria-label="设置"
        title={updateAvailable ? "设置 · 有新版本" : "设置"}
        onClick={() => {
          setMode("settings");
          setOpen(true);
        }}
      >
        <SettingsIcon />
        {updateAvailable ? <span className="update-dot" role="img" aria-label="有新版本" /> : null}
      </button>
      <Modal
        open={open}
        onClose={() => setOpen(false)}
        id="settings-dialog"
        title={mode === "settings" ? "设置" : "问题排查"}
        closeLabel="关闭"
        size={mode === "settings" ? "default" : "wide"}
      >
        {mode === "settings" ? (
          <div className="settings-rows">
            <div className="settings-theme">
              <span>外观主题</span>
              <ThemeSwitch />
            </div>
            {onOpenHistory ? (
              <button
                type="button"
                className="settings-entry"
                id="open-history"
                disabled={historyBusy}
                onClick={() => {
                  setOpen(false);
                  onOpenHistory();
                }}
              >
                <span>历史备份</span>
                <ChevronRightIcon />
              </button>
            ) : null}
            {isWindows ? (
              <button type="button" className="settings-entry" id="open-diagnostics" onClick={enterDiagnostics}>
                <span>问题排查</span>
                <ChevronRightIcon />
              </button>
            ) : null}
            {updateRow}
          </div>
        ) : (
          <DiagnosticsView state={diagnostics.state} onRun={() => void diagnostics.run()} onCopy={() => void diagnostics.copy()} />
        )}
      </Modal>
    </>
  );
}
