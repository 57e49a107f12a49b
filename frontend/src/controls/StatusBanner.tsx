import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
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

// The band the shown banner covers at the bottom of the window: the page's
// scrolling content keeps that much room below its end (styles: .content).
const SPACE = "--status-space";
// How far above the banner a control it covered is brought.
const CLEARANCE = 16;

// The banner floats over the content: a focused control under it is scrolled
// up above it.
function uncover(banner: HTMLElement, control: Element | null) {
  if (!(control instanceof HTMLElement) || banner.contains(control) || control.closest("dialog")) return;
  const cover = banner.getBoundingClientRect();
  const box = control.getBoundingClientRect();
  if (box.bottom <= cover.top || box.right <= cover.left || box.left >= cover.right) return;
  for (let node = control.parentElement; node; node = node.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(node).overflowY) && node.scrollHeight > node.clientHeight) {
      node.scrollTop += box.bottom - cover.top + CLEARANCE;
      return;
    }
  }
}

export function StatusBanner({ visible, kind, message, actions, formWidth = false, onClose }: StatusBannerProps) {
  const region = useRef<HTMLDivElement>(null);
  const banner = useRef<HTMLDivElement>(null);

  // Measured after every render (the message may have changed) and on resize.
  const measure = useRef(() => undefined as void);
  measure.current = () => {
    const page = region.current?.parentElement;
    const shown = banner.current;
    if (!page || !shown || !visible) return;
    const space = `${Math.max(0, Math.round(window.innerHeight - shown.getBoundingClientRect().top))}px`;
    if (page.style.getPropertyValue(SPACE) !== space) page.style.setProperty(SPACE, space);
    uncover(shown, document.activeElement);
  };
  useLayoutEffect(() => measure.current());

  useEffect(() => {
    const page = region.current?.parentElement;
    const shown = banner.current;
    if (!visible || !page || !shown) return undefined;
    const onResize = () => measure.current();
    const onFocusIn = (event: FocusEvent) => uncover(shown, event.target as Element | null);
    window.addEventListener("resize", onResize);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      window.removeEventListener("resize", onResize);
      document.removeEventListener("focusin", onFocusIn);
      page.style.removeProperty(SPACE);
    };
  }, [visible]);

  return (
    <div ref={region} className="status-region" data-form-width={formWidth || undefined} hidden={!visible}>
      <div ref={banner} id="status" className={kind} role={kind === "error" ? "alert" : "status"} hidden={!visible}>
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
