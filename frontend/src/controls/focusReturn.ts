// A disabled control cannot hold the focus: when the one that has it is
// disabled (its own action runs) or leaves the page, the browser drops the
// focus to the page body and the next Tab starts again from the top. These
// put it back somewhere deliberate.

const CONTROLS = "button, input, select, textarea, a[href], [tabindex]:not([tabindex='-1'])";

// The focus is nowhere the user chose: on the page body, or on `holder`,
// which only keeps it while a control is out of reach.
function idle(holder?: HTMLElement): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || (holder !== undefined && active === holder);
}

export interface FocusWait {
  // Keeps the focus meanwhile; the wait ends when the focus is no longer there.
  holder?: HTMLElement;
  // Runs when the target left the page before it could take the focus.
  onGone?: () => void;
}

// Gives `target` the focus once it can take it, unless the focus has gone
// somewhere else meanwhile. The wait also ends when the user moves the focus
// themselves (it lands elsewhere, or a pointer goes down anywhere), even if
// it falls back to the page body later. Returns the function that stops
// waiting.
export function focusWhenEnabled(target: HTMLElement, { holder, onGone }: FocusWait = {}): () => void {
  const settled = (): boolean => {
    // Still focused while disabled: the browser drops it at its next frame.
    if (document.activeElement === target) return !target.matches(":disabled");
    if (!idle(holder)) return true;
    if (!target.isConnected) {
      onGone?.();
      return true;
    }
    if (target.matches(":disabled")) return false;
    target.focus({ preventScroll: true });
    return document.activeElement === target;
  };
  if (settled()) return () => undefined;
  const observer = new MutationObserver(() => {
    if (settled()) stop();
  });
  const onFocusIn = (event: FocusEvent) => {
    if (event.target !== target && event.target !== holder) stop();
  };
  function stop() {
    observer.disconnect();
    document.removeEventListener("focusin", onFocusIn, true);
    document.removeEventListener("pointerdown", stop, true);
  }
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled", "inert"] });
  document.addEventListener("focusin", onFocusIn, true);
  document.addEventListener("pointerdown", stop, true);
  return stop;
}

// Where the focus goes back to when `control` had it: for a radio button
// that is not checked (its choice was refused or undone), the checked radio
// of its group, where a radio group itself keeps the focus.
export function returnPointOf(control: HTMLElement): HTMLElement {
  if (!(control instanceof HTMLInputElement) || control.type !== "radio" || control.checked || control.name === "") return control;
  const root = control.getRootNode() as Document | ShadowRoot;
  const checked = [...root.querySelectorAll<HTMLInputElement>("input[type='radio']")].find(
    (radio) => radio.checked && radio.name === control.name && radio.form === control.form,
  );
  return checked ?? control;
}

// Watches the controls of `root` (the page, or an open dialog, which keeps
// its own): the focused one that gets disabled has the focus back once it is
// enabled again. A dialog holds the focus itself meanwhile, and also when
// its focused control is removed, so that the focus stays inside.
export function keepFocus(root: HTMLElement): () => void {
  const holder = root instanceof HTMLDialogElement ? root : undefined;
  let last: HTMLElement | null = null;
  let waitingFor: HTMLElement | null = null;
  let stopWaiting: () => void = () => undefined;
  // Any focus that lands ends a wait (the control took it back, or the user moved on).
  const onFocusIn = (event: FocusEvent) => {
    if (event.target instanceof HTMLElement) last = event.target;
    waitingFor = null;
  };
  const observer = new MutationObserver(() => {
    const active = document.activeElement;
    const fallen = active === null || active === document.body ? last : active;
    if (!(fallen instanceof HTMLElement)) return;
    if (!fallen.isConnected) {
      holder?.focus({ preventScroll: true });
      return;
    }
    if (fallen === waitingFor || (fallen.closest("dialog") ?? document.body) !== root || !fallen.matches(":disabled")) return;
    stopWaiting();
    holder?.focus({ preventScroll: true });
    waitingFor = fallen;
    stopWaiting = focusWhenEnabled(fallen, { holder });
  });
  root.addEventListener("focusin", onFocusIn);
  observer.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
  return () => {
    stopWaiting();
    observer.disconnect();
    root.removeEventListener("focusin", onFocusIn);
  };
}

// Where the focus goes when `element` has left the page: the first control
// of its nearest container that is still there.
export function placeOf(element: HTMLElement): () => HTMLElement | null {
  const containers: HTMLElement[] = [];
  for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) containers.push(node);
  return () => containers.find((node) => node.isConnected)?.querySelector<HTMLElement>(CONTROLS) ?? null;
}
