import { ChatGptMark } from "../../icons/marks";

export interface InstallCardProps {
  platform: string | undefined;
  opening: boolean;
  onOpen: (directDownload: boolean) => void;
}

// Shown on the Codex page in place of the form while nothing is installed.
export function InstallCard({ platform, opening, onOpen }: InstallCardProps) {
  const windows = platform === "windows";
  return (
    <div className="install-card" id="install-card">
      <ChatGptMark className="install-logo" size={36} />
      <h2>未检测到 ChatGPT</h2>
      <p>请先下载安装 ChatGPT 桌面版，完成后开放配置功能。</p>
      <div className="install-actions">
        <button type="button" className="primary" disabled={opening} onClick={() => onOpen(false)}>
          {windows ? "微软商店下载" : "下载桌面版"}
        </button>
        {windows ? (
          <button type="button" className="secondary" disabled={opening} onClick={() => onOpen(true)}>
            下载安装程序
          </button>
        ) : null}
      </div>
    </div>
  );
}
