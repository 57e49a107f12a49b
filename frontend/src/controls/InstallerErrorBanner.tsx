import { useState } from "react";
import { StatusBanner } from "./StatusBanner";

// The download link, when the message ends in one: the longest run of
// non-space characters that starts with "https://" and reaches the end.
export function splitTrailingLink(message: string): { text: string; url: string } | null {
  const found = /https:\/\/\S*$/u.exec(message);
  if (!found) return null;
  return { text: message.slice(0, found.index).trimEnd(), url: found[0] };
}

export interface InstallerErrorBannerProps {
  message: string;
  onClose: () => void;
}

export function InstallerErrorBanner({ message, onClose }: InstallerErrorBannerProps) {
  const [feedback, setFeedback] = useState("");
  const split = splitTrailingLink(message);
  if (!split) return <StatusBanner visible kind="error" message={message} onClose={onClose} />;

  const copy = () => {
    const done = () => setFeedback("已复制");
    const failed = () => setFeedback("复制失败，可手动选中链接复制。");
    try {
      navigator.clipboard.writeText(split.url).then(done, failed);
    } catch {
      failed();
    }
  };

  return (
    <StatusBanner
      visible
      kind="error"
      onClose={onClose}
      message={
        <>
          {split.text}
          <span className="installer-error-url">{split.url}</span>
          {feedback ? (
            <span className="installer-error-feedback" role="status">
              {feedback}
            </span>
          ) : null}
        </>
      }
      actions={
        <button type="button" className="secondary" onClick={copy}>
          复制链接
        </button>
      }
    />
  );
}
