import { Modal } from "../../controls/Modal";

export interface OfficialLoginStatus {
  status: "chatgpt" | "apiKey" | "missing" | string;
  canLogin: boolean;
}

export interface OfficialLoginConfirmDialogProps {
  open: boolean;
  onKeepAnyway: () => void;
  onClose: () => void;
}

// Asked before "保留官方登录" is turned on without a detected official account.
// The safe choice, keeping it off, is the primary button.
export function OfficialLoginConfirmDialog({ open, onKeepAnyway, onClose }: OfficialLoginConfirmDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      id="official-login-confirm"
      title="开启保留官方登录"
      descriptionId="official-login-confirm-description"
    >
      <p id="official-login-confirm-description">当前未检测到官方账号，是否仍要开启“保留官方登录”？</p>
      <div className="modal-actions">
        <button type="button" className="secondary" onClick={onKeepAnyway}>
          仍要开启
        </button>
        <button type="button" className="primary" onClick={onClose}>
          保持关闭
        </button>
      </div>
    </Modal>
  );
}

export interface OfficialChannelDialogProps {
  status: OfficialLoginStatus | null;
  busy: boolean;
  signingIn: boolean;
  error: string;
  onClose: () => void;
  onSignIn: () => void;
  onCancelSignIn: () => void;
}

export function officialChannelText(status: OfficialLoginStatus): string {
  if (!status.canLogin) return "请在 Codex 桌面版登录，返回后会自动切换。";
  return status.status === "apiKey" ? "Codex 当前使用 API Key 登录，请先登录 ChatGPT。" : "登录 ChatGPT 后即可切换到官方。";
}

// Leads through the sign-in before the provider switches to the official channel.
export function OfficialChannelDialog({ status, busy, signingIn, error, onClose, onSignIn, onCancelSignIn }: OfficialChannelDialogProps) {
  return (
    <Modal
      open={status !== null}
      onClose={onClose}
      closeDisabled={busy}
      id="official-channel-confirm"
      title="切换到官方"
      descriptionId="official-channel-confirm-description"
    >
      <p id="official-channel-confirm-description">{status ? officialChannelText(status) : ""}</p>
      {signingIn ? (
        <p className="feedback" role="status">
          请在浏览器完成 ChatGPT 登录。
        </p>
      ) : null}
      {error ? (
        <p className="feedback error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="modal-actions">
        {signingIn ? (
          <button type="button" className="secondary" onClick={onCancelSignIn}>
            取消登录
          </button>
        ) : (
          <>
            <button type="button" className="secondary" disabled={busy} onClick={onClose}>
              取消
            </button>
            {status?.canLogin ? (
              <button type="button" className="primary" disabled={busy} onClick={onSignIn}>
                登录 ChatGPT 并切换
              </button>
            ) : null}
          </>
        )}
      </div>
    </Modal>
  );
}
