import { options } from "preact";

// Preact runs effects after the next animation frame, or 35 ms later when no
// frame comes, as in the hidden window before its first answer. The page runs
// them in the next task instead, as React did: the first `inspect` is asked
// from an effect and the window is shown only after its answer.
options.requestAnimationFrame = (flush) => void setTimeout(flush, 0);
