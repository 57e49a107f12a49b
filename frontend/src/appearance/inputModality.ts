// Which kind of input acted last, on the root element as `data-input`. A
// heading the program focuses shows the focus ring only after a key press:
// the engines disagree on whether such a focus counts as a keyboard one.
export function trackInputModality(root: HTMLElement = document.documentElement): void {
  const mark = (kind: "keyboard" | "pointer") => () => {
    root.dataset.input = kind;
  };
  document.addEventListener("keydown", mark("keyboard"), true);
  document.addEventListener("pointerdown", mark("pointer"), true);
}
