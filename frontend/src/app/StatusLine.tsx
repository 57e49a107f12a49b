import { StatusBanner } from "../controls/StatusBanner";

export interface StatusLineProps {
  status: string;
  success: boolean;
  onClose: () => void;
  formWidth?: boolean;
}

// The page's one status line at the bottom of the window.
export function StatusLine({ status, success, onClose, formWidth }: StatusLineProps) {
  const kind = success ? "success" : status === "请点击一键配置" ? "info" : "error";
  return <StatusBanner visible={status !== ""} kind={kind} message={status} formWidth={formWidth} onClose={status ? onClose : undefined} />;
}
