import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

export interface CodeBlockProps {
  // Names the block for a screen reader, and its Tab stop.
  label: string;
  id?: string;
  className?: string;
  children?: ReactNode;
}

// Whether the element's content is larger than its box, measured again when
// its content changes, when it comes into view (a dialog opens, a section
// unfolds) and when the window is resized. No ResizeObserver: WebKitGTK
// reports spurious "loop completed with undelivered notifications" errors
// for it on this page.
function useOverflows(ref: { current: HTMLElement | null }): boolean {
  const [overflows, setOverflows] = useState(false);
  useLayoutEffect(() => {
    const node = ref.current;
    if (!node) return undefined;
    const measure = () => setOverflows(node.scrollHeight > node.clientHeight || node.scrollWidth > node.clientWidth);
    measure();
    const changed = new MutationObserver(measure);
    changed.observe(node, { subtree: true, childList: true, characterData: true });
    const shown = typeof IntersectionObserver === "function" ? new IntersectionObserver(measure) : null;
    shown?.observe(node);
    window.addEventListener("resize", measure);
    return () => {
      changed.disconnect();
      shown?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [ref]);
  return overflows;
}

// A block of code text that scrolls within its box. While its text is
// larger than the box it is a Tab stop, so that the keys can scroll it (the
// design's ring shows it focused); while everything is in view it is not.
// It stays one while it has the focus: losing the tabindex would drop it.
export function CodeBlock({ label, id, className, children }: CodeBlockProps) {
  const ref = useRef<HTMLPreElement>(null);
  const overflows = useOverflows(ref);
  const [focused, setFocused] = useState(false);
  return (
    <pre
      ref={ref}
      id={id}
      className={className ? `code ${className}` : "code"}
      tabIndex={overflows || focused ? 0 : undefined}
      aria-label={label}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
    >
      {children}
    </pre>
  );
}
