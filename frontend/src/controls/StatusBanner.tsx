import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { CloseIcon } from "../icons/icons";
import { handFocusOn } from "./focusReturn";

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

  // The band the banner covered at the last measure (0 while hidden).
  const covered = useRef(0);
  // The ✕ hands the focus on and the banner goes: nothing is lifted above it.
  const handingOn = useRef(false);

  // Measured after every render (the message may have changed) and on resize.
  // The focused control is uncovered only when the banner appears or grows:
  // a user who scrolled it away is not pulled back by a mere re-render.
  const measure = useRef(() => undefined as void);
  measure.current = () => {
    const page = region.current?.parentElement;
    const shown = banner.current;
    if (!page || !shown || !visible) {
      covered.current = 0;
      return;
    }
    const band = Math.max(0, Math.round(window.innerHeight - shown.getBoundingClientRect().top));
    const space = `${band}px`;
    if (page.style.getPropertyValue(SPACE) !== space) page.style.setProperty(SPACE, space);
    if (band > covered.current) uncover(shown, document.activeElement);
    covered.current = band;
  };
  useLayoutEffect(() => measure.current());

  useEffect(() => {
    const page = region.current?.parentElement;
    const shown = banner.current;
    if (!visible || !page || !shown) return undefined;
    const onResize = () => measure.current();
    const onFocusIn = (event: FocusEvent) => {
      if (!handingOn.current) uncover(shown, event.target as Element | null);
    };
    window.addEventListener("resize", onResize);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      window.removeEventListener("resize", onResize);
      document.removeEventListener("focusin", onFocusIn);
      page.style.removeProperty(SPACE);
    };
  }, [visible]);

  // The focus goes to the control before the banner (brought into view when
  // out of it), not to the top of the content (where the page would hand it
  // once ✕ is gone).
  const close = () => {
    const shown = banner.current;
    if (shown?.contains(document.activeElement)) {
      handingOn.current = true;
      handFocusOn(shown);
      handingOn.current = false;
    }
    onClose?.();
  };

  return (
    <div ref={region} className="status-region" data-form-width={formWidth || undefined} hidden={!visible}>
      <div ref={banner} id="status" className={kind} role={kind === "error" ? "alert" : "status"} hidden={!visible}>
        <div className="status-message">{message}</div>
        {actions ? <div className="status-actions">{actions}</div> : null}
        {onClose ? (
          <button type="button" className="status-close" aria-label="关闭提示" onClick={close}>
            <CloseIcon />
          </button>
        ) : null}
      </div>
    </div>
  );
}
