import type { HTMLAttributes, MouseEvent } from "react";
import { invoke, startDragging } from "./bridge";

const INTERACTIVE = "button, a, input, select, textarea, [role='tab'], [role='button'], [data-no-drag]";

// A press of the primary button on the region itself (not on a control in it)
// moves the window; the shell needs the press, so this runs on mousedown.
// A double press asks for the maximize toggle, which the window's permissions
// refuse: the refusal is expected and ignored.
export function onDragRegionMouseDown(event: MouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  const target = event.target as Element | null;
  if (target?.closest(INTERACTIVE)) return;
  event.preventDefault();
  const request = event.detail === 2 ? invoke("plugin:window|internal_toggle_maximize") : startDragging();
  request.catch(() => undefined);
}

export function DragRegion(props: HTMLAttributes<HTMLDivElement>) {
  return <div {...props} data-drag-region="" onMouseDown={onDragRegionMouseDown} />;
}
