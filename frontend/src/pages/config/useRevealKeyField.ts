import { useEffect, useRef, type RefObject } from "react";

// An action that ends with an error about the key may leave the key field
// scrolled out of sight (更多设置 open below it), so that pressing the button
// seems to do nothing: bring the field with its label (and the message under
// it) into view and give it the focus.
export function useRevealKeyField(input: RefObject<HTMLInputElement | null>, busy: boolean, keyError: boolean) {
  const wasBusy = useRef(busy);
  useEffect(() => {
    const ended = wasBusy.current && !busy;
    wasBusy.current = busy;
    const field = input.current;
    if (!ended || !keyError || !field || field.disabled) return;
    (field.closest(".field") ?? field.labels?.[0])?.scrollIntoView({ block: "nearest" });
    field.scrollIntoView({ block: "nearest" });
    field.focus({ preventScroll: true });
  }, [input, busy, keyError]);
}
