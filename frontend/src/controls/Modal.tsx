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
      dialog.showModal();
      dialog.focus({ preventScroll: true });
    } else if (!open && dialog.open) {
      closeElement("prop");
    }
  }, [open, closeElement]);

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
    if (why === "prop") return;
    const dialog = dialogRef.current;
    // A close that nobody asked for while closing is not allowed: undo it.
    if (why === null && latest.current.open && latest.current.closeDisabled && dialog) {
      dialog.showModal();
      dialog.focus({ preventScroll: true });
      return;
    }
    latest.current.onClose();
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
