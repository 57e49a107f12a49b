import { act } from "@testing-library/preact";

// React's act went on until the promise chains started by the updates and
// effects it flushed had settled; Preact's returns once its callback has. A
// second act gives those chains their microtasks and flushes what they did.
export async function actAndSettle(step: () => Promise<unknown>): Promise<void> {
  await act(async () => void (await step()));
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}
