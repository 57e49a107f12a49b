import {
  useCallback,
  useEffect,
  useId,
  useImperativeHandle,
  useRef,
  type KeyboardEvent,
  type ReactNode,
  type Ref,
  type SyntheticEvent,
} from "react";
import { CloseIcon } from "../icons/icons";
import { focusWhenEnabled, holdsFocus, keepFocus, placeOf, returnPointOf } from "./focusReturn";

export interface ModalHandle {
  close(): void;
}

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  children?: ReactNode;
  id?: string;
  titleId?: string;
  descriptionId?: string;
  closeLabel?: string;
  closeDisabled?: boolean;
  size?: "default" | "wide";
  tall?: boolean;
  handle?: Ref<ModalHandle>;
}

export function Modal({
  open,
  onClose,
  title,
  children,
  id,
  titleId,
  descriptionId,
  closeLabel,
  closeDisabled = false,
  size = "default",
  tall = false,
  handle,
}: ModalProps) {
  const dialogRef = useRef<HTMLDialogElement>(null);
  const generatedId = useId();
  const headingId = titleId ?? `modal-title-${generatedId.replace(/:/g, "")}`;
  const latest = useRef({ open, onClose, closeDisabled });
  latest.current = { open, onClose, closeDisabled };
  // "handle": a close by the owner's handle or the close button, which reports
  // through onClose; "prop": the owner already turned `open` off.
  const closing = useRef<"handle" | "prop" | null>(null);
  // The control that opened the dialog gets the focus back when it closes.
  const opener = useRef<{ control: HTMLElement; place: () => HTMLElement | null } | null>(null);
  const lastOutside = useRef<HTMLElement | null>(null);
  // Stops the wait to give the focus back (see returnFocus).
  const stopReturn = useRef<() => void>(() => undefined);
  useEffect(() => () => stopReturn.current(), []);

  // An opener that its own action disabled may have lost the focus before the
  // dialog opens: the last control focused outside the dialog is noted.
  useEffect(() => {
    if (open) return undefined;
    const note = (event: FocusEvent) => {
      if (event.target instanceof HTMLElement && !dialogRef.current?.contains(event.target) && !holdsFocus(event.target)) lastOutside.current = event.target;
    };
    document.addEventListener("focusin", note);
    return () => document.removeEventListener("focusin", note);
  }, [open]);

  const closeElement = useCallback((why: "handle" | "prop" = "handle") => {
    const dialog = dialogRef.current;
    if (!dialog?.open) return;
    closing.current = why;
    dialog.close();
  }, []);

  useImperativeHandle(handle, () => ({ close: () => closeElement("handle") }), [closeElement]);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      const active = document.activeElement;
      const control = active instanceof HTMLElement && active !== document.body && !holdsFocus(active) ? active : lastOutside.current;
      opener.current = control ? { control, place: placeOf(control) } : null;
      stopReturn.current();
      dialog.showModal();
      dialog.focus({ preventScroll: true });
    } else if (!open && dialog.open) {
      closeElement("prop");
    }
  }, [open, closeElement]);

  // While open, the focus stays inside even when its control is disabled.
  useEffect(() => {
    const dialog = dialogRef.current;
    return open && dialog ? keepFocus(dialog) : undefined;
  }, [open]);

  // Once the opener is enabled again (an opener that is a radio button left
  // unchecked: the checked one of its group); when it has left, the nearest
  // control that is still there. The wait ends when the user moves the focus
  // or the dialog's page goes away (the dialog leaves the document with it,
  // or unmounts): the focus must not land on a page that came after.
  const returnFocus = () => {
    const from = opener.current;
    opener.current = null;
    stopReturn.current();
    if (!from) return;
    const target = returnPointOf(from.control);
    // Focus left inside the closed dialog (the opener could not take it) is
    // lost; so is the browser's own return to an opener that is not where it
    // belongs (the radio left unchecked).
    const active = document.activeElement;
    if (active instanceof HTMLElement && (dialogRef.current?.contains(active) || (active === from.control && target !== active))) active.blur();
    let stopNear: () => void = () => undefined;
    const stopOpener = focusWhenEnabled(target, {
      onGone: () => {
        const near = dialogRef.current?.isConnected ? from.place() : null;
        if (near) stopNear = focusWhenEnabled(near);
      },
    });
    stopReturn.current = () => {
      stopOpener();
      stopNear();
    };
  };

  // Escape is handled here: the browser closes a dialog on a repeated Escape
  // even when its cancel is prevented.
  const onKeyDown = (event: KeyboardEvent<HTMLDialogElement>) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    if (!latest.current.closeDisabled) latest.current.onClose();
  };

  const onCancel = (event: SyntheticEvent<HTMLDialogElement>) => {
    event.preventDefault();
    if (!latest.current.closeDisabled) latest.current.onClose();
  };

  const onCloseEvent = () => {
    const why = closing.current;
    closing.current = null;
    const dialog = dialogRef.current;
    // A close that nobody asked for while closing is not allowed: undo it.
    if (why === null && latest.current.open && latest.current.closeDisabled && dialog) {
      dialog.showModal();
      dialog.focus({ preventScroll: true });
      return;
    }
    returnFocus();
    if (why !== "prop") latest.current.onClose();
  };

  const className = ["modal", `modal--${size}`, tall ? "modal--tall" : ""].filter(Boolean).join(" ");
  const titleText = typeof title === "string" ? title : "";

  return (
    <dialog
      ref={dialogRef}
      id={id}
      className={className}
      tabIndex={-1}
      aria-labelledby={headingId}
      aria-describedby={descriptionId}
      onKeyDown={onKeyDown}
      onCancel={onCancel}
      onClose={onCloseEvent}
    >
      <div className="modal-header">
        <h2 id={headingId}>{title}</h2>
        <button
          type="button"
          className="icon-button modal-close"
          aria-label={closeLabel ?? `关闭${titleText}`}
          disabled={closeDisabled}
          onClick={() => {
            if (!latest.current.closeDisabled) closeElement("handle");
          }}
        >
          <CloseIcon />
        </button>
      </div>
      <div className="modal-body">{children}</div>
    </dialog>
  );
}
