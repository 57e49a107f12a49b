// A disabled control cannot hold the focus: when the one that has it is
// disabled (its own action runs) or leaves the page, the browser drops the
// focus to the page body and the next Tab starts again from the top. These
// put it back somewhere deliberate.

const CONTROLS = "button, input, select, textarea, a[href], [tabindex]:not([tabindex='-1'])";

// Asked before the focus is handed on to a control's place: a wait to give it
// to a control of its own (focusWhenEnabled) answers by preventing it.
const HANDOVER = "focushandover";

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
  // The focus is promised to `target`: nothing else is to take it meanwhile.
  const claim = (event: Event) => event.preventDefault();
  function stop() {
    document.removeEventListener(HANDOVER, claim);
    observer.disconnect();
    document.removeEventListener("focusin", onFocusIn, true);
    document.removeEventListener("pointerdown", stop, true);
  }
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled", "inert"] });
  document.addEventListener("focusin", onFocusIn, true);
  document.addEventListener("pointerdown", stop, true);
  document.addEventListener(HANDOVER, claim);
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

// Whether `element` can hold the focus: in the page, drawn, not inert, and
// focusable at all (a control, or anything with a tabindex).
function canHold(element: HTMLElement): boolean {
  if (!element.isConnected || element.closest("[inert]") !== null) return false;
  if (!element.matches(CONTROLS) && !element.hasAttribute("tabindex")) return false;
  return typeof element.checkVisibility === "function"
    ? element.checkVisibility({ visibilityProperty: true })
    : element.closest("[hidden]") === null;
}

// Whether Tab can reach `element` now.
function reachable(element: Element): element is HTMLElement {
  return element instanceof HTMLElement && element.tabIndex >= 0 && element.matches(CONTROLS) && !element.matches(":disabled") && canHold(element);
}

function controlsIn(nodes: Element[]): HTMLElement[] {
  return nodes.flatMap((node) => [node, ...node.querySelectorAll(CONTROLS)].filter(reachable));
}

// Where the focus goes when `element` has left the page, or can no longer
// hold the focus: in its nearest container (up to `top`) that still has a
// control in reach, the first control of what took its place, else the next
// control after it, else the first control of the nearest part before it
// (the start of what the user came from, not the top of the page). A radio
// button stands for the checked one of its group.
export function placeOf(element: HTMLElement, top: HTMLElement = document.body): () => HTMLElement | null {
  const levels: { parent: HTMLElement; before: Element[]; after: Element[] }[] = [];
  for (let node: HTMLElement = element; node !== top && node.parentElement; node = node.parentElement) {
    const siblings = [...node.parentElement.children];
    const at = siblings.indexOf(node);
    levels.push({ parent: node.parentElement, before: siblings.slice(0, at), after: siblings.slice(at + 1) });
  }
  return () => {
    for (const { parent, before, after } of levels) {
      if (!parent.isConnected) continue;
      const children = [...parent.children];
      const stays = (node: Element) => node.parentElement === parent;
      const previous = before.filter(stays).at(-1);
      const next = after.find(stays);
      const from = previous ? children.indexOf(previous) + 1 : 0;
      const to = next ? children.indexOf(next) : children.length;
      const found =
        controlsIn(children.slice(from, to))[0] ??
        controlsIn(children.slice(to))[0] ??
        children
          .slice(0, from)
          .reverse()
          .map((child) => controlsIn([child])[0])
          .find(Boolean);
      if (found) return returnPointOf(found);
    }
    return null;
  };
}

// The control Tab reaches last before `element`, in its dialog or outside any
// (a radio button: the checked one of its group). Where the focus goes from a
// control that is about to go away, so that the view stays where the user is.
export function controlBefore(element: HTMLElement): HTMLElement | null {
  const scope = element.closest("dialog");
  const before = [...document.querySelectorAll(CONTROLS)]
    .filter(reachable)
    .filter((control) => control.closest("dialog") === scope && (control.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0);
  const found = before.at(-1);
  return found ? returnPointOf(found) : null;
}

// Focuses `control` and brings it into view only if it is out of view (a
// control in view leaves the scroll where the user had it).
function focusInView(control: HTMLElement): void {
  control.focus({ preventScroll: true });
  if (document.activeElement === control) control.scrollIntoView({ block: "nearest", inline: "nearest" });
}

// Hands the focus from `from`, a control about to go away, to the control it
// stands for when Tab can reach that, else to the control before `from`.
export function handFocusOn(from: HTMLElement, standsFor: HTMLElement | null = null): void {
  const target = standsFor && reachable(standsFor) ? returnPointOf(standsFor) : controlBefore(from);
  if (target) focusInView(target);
}

function handoverClaimed(): boolean {
  return !document.dispatchEvent(new Event(HANDOVER, { cancelable: true }));
}

// The region a busy spell covers around `control` (its nearest `aria-busy`
// ancestor), which holds the focus on the page while the control cannot.
function busyRegionOf(control: HTMLElement): HTMLElement | null {
  return control.parentElement?.closest<HTMLElement>("[aria-busy='true']") ?? null;
}

// Marks a page region while it holds the focus for a control.
const HOLDING = "data-holds-focus";

// Whether `element` only holds the focus for a control that cannot take it
// now: no control of its own (a dialog's opener is the control, not it).
export function holdsFocus(element: Element): boolean {
  return element.hasAttribute(HOLDING);
}

// Watches the controls of `root` (the page, or an open dialog, which keeps
// its own). The focused one that gets disabled has the focus back once it is
// enabled again; one that leaves, is hidden or stops being focusable hands
// it on to its place (placeOf), unless something else takes it first. A
// dialog holds the focus itself meanwhile, and when no control of its own is
// left, so that the focus stays inside; on the page, the busy region around
// the disabled control holds it, so that it is never on the page body and a
// key pressed meanwhile goes on from there.
export function keepFocus(root: HTMLElement): () => void {
  const dialog = root instanceof HTMLDialogElement ? root : undefined;
  // What holds the focus now while its control cannot: the dialog, or a busy
  // region of the page, which has a tabindex of its own only while it holds.
  let holder: HTMLElement | undefined = dialog;
  let lentTabIndex = false;
  const mine = (element: HTMLElement) => (element.closest("dialog") ?? document.body) === root;
  // The control that had the focus last, and its place as of the last change.
  let last: { control: HTMLElement; place: () => HTMLElement | null } | null = null;
  let waitingFor: HTMLElement | null = null;
  let stopWaiting: () => void = () => undefined;
  let handover: ReturnType<typeof setTimeout> | undefined;
  let takeBack: ReturnType<typeof setTimeout> | undefined;
  const release = () => {
    if (holder === dialog) return;
    if (lentTabIndex) holder?.removeAttribute("tabindex");
    holder?.removeAttribute(HOLDING);
    lentTabIndex = false;
    holder = dialog;
  };
  const holdFor = (control: HTMLElement) => {
    if (!dialog) {
      const region = busyRegionOf(control);
      if (region !== holder) release();
      if (region && mine(region)) {
        if (!region.hasAttribute("tabindex")) {
          region.tabIndex = -1;
          lentTabIndex = true;
        }
        region.setAttribute(HOLDING, "");
        holder = region;
      }
    }
    holder?.focus({ preventScroll: true });
  };
  const note = (control: HTMLElement) => {
    last = mine(control) && control !== holder ? { control, place: placeOf(control, root) } : null;
  };
  // Any focus that lands ends a wait (the control took it back, or the user moved on).
  const onFocusIn = (event: FocusEvent) => {
    if (event.target !== holder) release();
    if (event.target instanceof HTMLElement) note(event.target);
    waitingFor = null;
  };
  // A control that lets the focus go while it could keep it (a click on no
  // control) was left by the user: nothing is handed on for it. A key press
  // past the last Tab stop drops the focus out of the page, and the shell
  // wraps it to the first stop; with none in reach (a busy spell disabled
  // them all) it would stay nowhere: the holder takes it back.
  const onFocusOut = (event: FocusEvent) => {
    const left = event.target;
    queueMicrotask(() => {
      if (last?.control === left && idle(holder) && canHold(last.control) && !last.control.matches(":disabled")) last = null;
    });
    if (event.relatedTarget !== null || holder === undefined) return;
    clearTimeout(takeBack);
    takeBack = setTimeout(() => {
      if (!holder?.isConnected || (dialog && !dialog.open) || !idle()) return;
      if (controlsIn([dialog ?? document.body]).length === 0) holder.focus({ preventScroll: true });
    }, 0);
  };
  // A disabled control waits, with the holder keeping the focus meanwhile.
  const waitForEnabled = (control: HTMLElement) => {
    if (control === waitingFor) return;
    stopWaiting();
    holdFor(control);
    waitingFor = control;
    stopWaiting = focusWhenEnabled(control, { holder });
  };
  // The dialog holds the focus at once; the hand-over runs in the next task, after the page's effects, which may place the focus themselves.
  const handOver = (from: HTMLElement, place: () => HTMLElement | null) => {
    dialog?.focus({ preventScroll: true });
    clearTimeout(handover);
    handover = setTimeout(() => {
      if (dialog && !dialog.open) return;
      if (!idle(holder) && document.activeElement !== from) return;
      if ((from.isConnected && canHold(from)) || handoverClaimed()) return;
      const target = place();
      if (target) target.focus();
      else dialog?.focus({ preventScroll: true });
    }, 0);
  };
  const observer = new MutationObserver(() => {
    if (dialog && !dialog.open) return;
    const active = document.activeElement;
    if (active instanceof HTMLElement && !idle(holder)) {
      if (!mine(active)) return;
      // A disabled control waits to be enabled where it is; one that is also hidden is gone.
      if (active.matches(":disabled") && canHold(active)) {
        waitForEnabled(active);
      } else if (!canHold(active)) {
        handOver(active, last?.control === active ? last.place : placeOf(active, root));
      } else if (last?.control === active) {
        last.place = placeOf(active, root);
      }
      return;
    }
    const fallen = last?.control;
    if (!last || !fallen) return;
    // Dropped by the browser before this saw it disabled.
    if (fallen.isConnected && fallen.matches(":disabled") && canHold(fallen)) waitForEnabled(fallen);
    else if (!fallen.isConnected || !canHold(fallen)) handOver(fallen, last.place);
  });
  root.addEventListener("focusin", onFocusIn);
  root.addEventListener("focusout", onFocusOut);
  observer.observe(root, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ["disabled", "hidden", "inert", "tabindex", "class", "style", "open"],
  });
  return () => {
    stopWaiting();
    release();
    clearTimeout(handover);
    clearTimeout(takeBack);
    observer.disconnect();
    root.removeEventListener("focusin", onFocusIn);
    root.removeEventListener("focusout", onFocusOut);
  };
}
