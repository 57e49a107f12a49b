import { ClaudeMark } from "../icons/marks";

export interface DesktopInstallCardProps {
  detectionError: string;
  busy: boolean;
  onDownload: () => void;
  onRecheck: () => void;
}

// Shown in place of the form while the desktop app is not found.
export function DesktopInstallCard({ detectionError, busy, onDownload, onRecheck }: DesktopInstallCardProps) {
  return (
    <div className="install-card" id="install-card">
      <ClaudeMark className="install-logo" size={52} />
      <h2>{detectionError ? "无法检测 Claude 桌面版" : "未检测到 Claude 桌面版"}</h2>
      <p>{detectionError || "请先下载安装 Claude 桌面版，完成后开放配置功能。"}</p>
      <div className="install-actions">
        <button type="button" className="primary" disabled={busy} onClick={onDownload}>
          下载桌面版
        </button>
        <button type="button" className="secondary" disabled={busy} onClick={onRecheck}>
          重新检测
        </button>
      </div>
    </div>
  );
}
