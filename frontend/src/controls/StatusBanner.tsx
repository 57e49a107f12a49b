import type { ReactNode } from "react";
import { CloseIcon } from "../icons/icons";

export type StatusKind = "success" | "info" | "error";

export interface StatusBannerProps {
  visible: boolean;
  kind: StatusKind;
  message: ReactNode;
  actions?: ReactNode;
  formWidth?: boolean;
  onClose?: () => void;
}

export function StatusBanner({ visible, kind, message, actions, formWidth = false, onClose }: StatusBannerProps) {
  return (
    <div className="status-region" data-form-width={formWidth || undefined} hidden={!visible}>
      <div id="status" className={kind} role={kind === "error" ? "alert" : "status"} hidden={!visible}>
        <div className="status-message">{message}</div>
        {actions ? <div className="status-actions">{actions}</div> : null}
        {onClose ? (
          <button type="button" className="status-close" aria-label="关闭提示" onClick={onClose}>
            <CloseIcon />
          </button>
        ) : null}
      </div>
    </div>
  );
}
