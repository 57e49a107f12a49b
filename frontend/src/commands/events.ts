import { listen, type Unlisten } from "../shell/bridge";

export const INCOMING_CHANGED = "incoming-changed";

// Subscribes at once and returns the clean-up for a screen that goes away. The
// clean-up waits for the subscription to exist, so one made just before the
// screen went away is ended too; a failed subscription is ignored.
export function subscribeIncoming(handler: () => void): () => void {
  let ended = false;
  const pending: Promise<Unlisten | undefined> = listen(INCOMING_CHANGED, () => {
    if (!ended) handler();
  }).catch(() => undefined);
  return () => {
    ended = true;
    void pending.then((unlisten) => unlisten?.().catch(() => undefined));
  };
}
