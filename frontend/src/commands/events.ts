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

export interface HeldSubscription {
  // Gives the subscription its handler, which runs at once if an event came
  // meanwhile; returns the clean-up of subscribeIncoming.
  attach(handler: () => void): () => void;
}

// Subscribes before the screen that will handle the events exists. Events
// that arrive before the handler is attached are kept as one.
export function holdIncoming(): HeldSubscription {
  let handler: (() => void) | undefined;
  let missed = false;
  const end = subscribeIncoming(() => {
    if (handler) handler();
    else missed = true;
  });
  return {
    attach(next) {
      handler = next;
      if (missed) {
        missed = false;
        next();
      }
      return () => {
        handler = undefined;
        end();
      };
    },
  };
}
