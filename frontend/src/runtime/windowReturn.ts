// Tab past the page's last Tab stop (Shift+Tab before its first) makes the
// engine drop the page's focus and offer it to the window, which gives it
// straight back: the page sees a window `blur` inside the key press and a
// window `focus` once a control takes the focus again. A key press inside the
// window is no return to it, so that `focus` stops here, before the handlers
// that act on a return (the sign-in re-check, install checks, polls, retries)
// see it. A `blur` no key press caused (another program took the focus) makes
// the next `focus` a return again.
export function stopKeyPressReturns(target: Window = window): void {
  let pressing = false;
  let leftByKey = false;
  target.addEventListener(
    "keydown",
    () => {
      pressing = true;
      // The key's own focus move runs inside its dispatch, before this task ends.
      setTimeout(() => {
        pressing = false;
      }, 0);
    },
    true,
  );
  target.addEventListener(
    "blur",
    (event) => {
      if (event.target === target) leftByKey = pressing;
    },
    true,
  );
  // A capture listener on the window itself runs before the others there.
  target.addEventListener(
    "focus",
    (event) => {
      if (event.target !== target || !leftByKey) return;
      leftByKey = false;
      event.stopImmediatePropagation();
    },
    true,
  );
}

export interface ReturnRead<T> {
  // Whether a read may start now (no action runs, the page has its files).
  idle: () => boolean;
  // How many actions have begun so far: one that begins meanwhile outdates the read.
  actionsBegun: () => number;
  read: () => Promise<T>;
  take: (answer: T) => void;
  failed: (error: unknown) => void;
}

// A return to the window is a read like a tab return: the page reads its
// files again, quietly (no busy spell, so the focus stays) and between
// actions only. Returns the function that stops listening.
export function readOnReturn<T>({ idle, actionsBegun, read, take, failed }: ReturnRead<T>, target: Window = window): () => void {
  let reading = false;
  const readAgain = () => {
    if (reading || !idle()) return;
    reading = true;
    const begun = actionsBegun();
    const current = () => idle() && actionsBegun() === begun;
    read()
      .then(
        (answer) => current() && take(answer),
        (error) => current() && failed(error),
      )
      .finally(() => {
        reading = false;
      });
  };
  target.addEventListener("focus", readAgain);
  return () => target.removeEventListener("focus", readAgain);
}
