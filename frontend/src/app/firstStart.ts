import { createToolCommands, holdIncoming, type HeldSubscription, type Inspection, type Tool } from "../commands";

export type SettledInspection = { ok: true; summary: Inspection } | { ok: false; error: unknown };

export function settleInspection(asked: Promise<Inspection>): Promise<SettledInspection> {
  return asked.then(
    (summary): SettledInspection => ({ ok: true, summary }),
    (error): SettledInspection => ({ ok: false, error }),
  );
}

// The page that opens first, started before anything is drawn.
export interface EarlyStart {
  // Its subscription, made before its `inspect` as the page's start order has it.
  incoming: HeldSubscription;
  answer: Promise<SettledInspection>;
  // The answer once it has arrived.
  settled(): SettledInspection | undefined;
}

// The window is shown only after the first page's first `inspect` has
// answered. When that answer is in hand at the first render, the page lays it
// on its fields and shows the window while the render commits, instead of
// after the first layout, the first effects and a round trip. So the start
// begins here, before the first render: App's subscription and the page's,
// then the page's `inspect`.
export interface FirstStart {
  // Settles with the answer, whatever it is.
  answered: Promise<unknown>;
  // App's subscription, given once.
  takeRouting(): HeldSubscription | undefined;
  // The early start for `tool`, given once; later pages start on their own.
  take(tool: Tool): EarlyStart | undefined;
}

export function beginFirstStart(tool: Tool): FirstStart {
  let routing: HeldSubscription | undefined = holdIncoming();
  const incoming = holdIncoming();
  let settled: SettledInspection | undefined;
  const answer = settleInspection(createToolCommands(tool).inspect()).then((result) => (settled = result));
  let page: EarlyStart | undefined = { incoming, answer, settled: () => settled };
  return {
    answered: answer,
    takeRouting() {
      const given = routing;
      routing = undefined;
      return given;
    },
    take(wanted) {
      if (wanted !== tool) return undefined;
      const given = page;
      page = undefined;
      return given;
    },
  };
}

// Waits for the first answer, but never longer than `ms`: a slow answer must
// not hold back the first render (the page then takes the answer later).
export function firstAnswerWithin(first: FirstStart, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    void first.answered.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}
