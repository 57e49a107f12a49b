import { CodeBlock } from "../../controls/CodeBlock";
import { Modal } from "../../controls/Modal";
import { formatBackupTime, type BackupPreview } from "./backupRecords";
import { displayPath } from "../config/configValues";
import { KeepBadge } from "./HistoryView";

export interface BackupPreviewDialogProps {
  preview: BackupPreview | null;
  busy: boolean;
  status: string;
  onClose: () => void;
  onRestore: () => void;
  onDelete: () => void;
}

// One backup with its secrets masked, to restore or move to the Trash.
export function BackupPreviewDialog({ preview, busy, status, onClose, onRestore, onDelete }: BackupPreviewDialogProps) {
  const file = displayPath(preview?.file);
  return (
    <Modal
      open={preview !== null}
      onClose={onClose}
      id="backup-preview"
      title="历史配置"
      size="wide"
      // Only the code block of an existing file fills a tall dialog.
      tall={preview?.existed !== false}
      descriptionId="backup-preview-note"
    >
      {preview ? (
        <div className="backup-preview">
          <div className="backup-line selectable">
            <span className="backup-time">{formatBackupTime(preview.created)}</span>
            <span className="backup-file" title={file}>
              {file}
            </span>
          </div>
          <div className="backup-line">
            {preview.baseUrl ? (
              <span className="backup-url selectable" title={preview.baseUrl}>
                {preview.baseUrl}
              </span>
            ) : null}
            {preview.keepOfficialLogin ? <KeepBadge /> : null}
            <span id="backup-preview-note" className="backup-note">
              密钥已隐藏。
            </span>
          </div>
          {preview.existed ? (
            <CodeBlock className="backup-content" label="历史配置内容">
              {preview.content ? preview.content : "（空配置文件）"}
            </CodeBlock>
          ) : (
            <p className="backup-missing">配置前文件不存在，还原将移除当前配置文件。</p>
          )}
          <p className="backup-status" role="alert" title={status}>
            {status}
          </p>
          <div className="backup-footer">
            <button type="button" className="text-button danger" disabled={busy} onClick={onDelete}>
              删除备份
            </button>
            <button type="button" className="primary" disabled={busy} onClick={onRestore}>
              还原此配置
            </button>
          </div>
        </div>
      ) : null}
    </Modal>
  );
}
