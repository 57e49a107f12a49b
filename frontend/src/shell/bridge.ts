// Typed access to the bridge that the desktop shell injects at document start.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
  id: number;
}

export interface ShellChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
}

export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  Channel: new () => ShellChannel;
  // The built-in relay origins and the maker's service origin (build settings).
  relay?: { origins: readonly string[]; service: string };
}

declare global {
  interface Window {
    __LUMIVANE__?: ShellBridge;
  }
}

function bridge(): ShellBridge {
  const found = window.__LUMIVANE__;
  if (!found) throw new Error("shell bridge unavailable");
  return found;
}

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export type Unlisten = () => Promise<void>;

// Resolves once the subscription exists, with the function that ends it.
export async function listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  const shell = bridge();
  const id = await shell.listen(event, handler as (event: ShellEvent) => void);
  return () => shell.unlisten(event, id);
}

export function createChannel<T = unknown>(onmessage: (message: T) => void): ShellChannel<T> {
  const channel = new (bridge().Channel)() as ShellChannel<T>;
  channel.onmessage = onmessage;
  return channel;
}

export function showWindow(): Promise<void> {
  return invoke<void>("plugin:window|show");
}

export function startDragging(): Promise<void> {
  return invoke<void>("plugin:window|start_dragging");
}

const NO_RELAY = { origins: [] as readonly string[], service: "" };

export function relaySettings(): { origins: readonly string[]; service: string } {
  return window.__LUMIVANE__?.relay ?? NO_RELAY;
}
