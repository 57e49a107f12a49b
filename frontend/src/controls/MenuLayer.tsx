import { useLayoutEffect, useState, type CSSProperties, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";

const GAP = 6;
const EDGE = 8;

// Where a pop-up list goes: 6 px under its field, as wide as the field, kept
// 8 px inside the window; follows scrolling and resizing while open.
export function useMenuPlacement(anchor: RefObject<HTMLElement | null>, open: boolean): CSSProperties | null {
  const [style, setStyle] = useState<CSSProperties | null>(null);
  useLayoutEffect(() => {
    if (!open) {
      setStyle(null);
      return;
    }
    const place = () => {
      const box = anchor.current?.getBoundingClientRect();
      if (!box) return;
      const width = Math.min(box.width, window.innerWidth - 2 * EDGE);
      const left = Math.max(EDGE, Math.min(box.left, window.innerWidth - EDGE - width));
      const top = box.bottom + GAP;
      setStyle({ position: "fixed", top, left, width, maxHeight: Math.max(0, Math.min(240, window.innerHeight - EDGE - top)) });
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor, open]);
  return style;
}

// Lists live in a layer above the page: inside the open dialog that holds
// their field (the dialog is the top layer), else in the page body.
export function MenuLayer({ anchor, children }: { anchor: RefObject<HTMLElement | null>; children: ReactNode }) {
  const host = anchor.current?.closest("dialog") ?? document.body;
  return createPortal(children, host);
}

// The next enabled index from `from` in steps of `step` (wrapping off), or
// the first/last enabled one for "first"/"last".
export function moveActive(disabled: readonly boolean[], from: number, to: "next" | "previous" | "first" | "last"): number {
  const count = disabled.length;
  const order =
    to === "first" ? [...Array(count).keys()] :
    to === "last" ? [...Array(count).keys()].reverse() :
    to === "next" ? [...Array(count).keys()].filter((i) => i > from) :
    [...Array(count).keys()].filter((i) => i < from).reverse();
  const found = order.find((i) => !disabled[i]);
  return found ?? from;
}
