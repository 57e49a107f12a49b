import type { AddressLatencies } from "../commands";
import { relaySettings } from "../shell/bridge";

// The three built-in relay origins, the maker's own first, exactly as the back
// end measures them (the window hands both sides the same build setting).
export function builtinRelayOrigins(): readonly string[] {
  return relaySettings().origins;
}

export function codexAddress(origin: string): string {
  return `${origin}/v1`;
}

function originOf(text: string): string | null {
  if (text === "") return null;
  try {
    return new URL(text).origin;
  } catch {
    return null;
  }
}

// True when the text's origin is a built-in relay origin or the maker's
// service origin (path, query and the path's letter case do not matter).
export function isKnownRelayAddress(text: string): boolean {
  const origin = originOf(text);
  if (origin === null) return false;
  const { origins, service } = relaySettings();
  return origins.some((known) => originOf(known) === origin) || (service !== "" && originOf(service) === origin);
}

function latencyOf(latencies: AddressLatencies | null | undefined, origin: string): number {
  const value = latencies?.[origin];
  return typeof value === "number" ? value : Number.POSITIVE_INFINITY;
}

// The order the address picker offers: the others by latency (stable), and the
// maker's own relay first whenever it answers at all, else last.
export function rankApiAddresses(latencies: AddressLatencies | null | undefined, origins = builtinRelayOrigins()): string[] {
  if (origins.length === 0) return [];
  const [first, ...others] = origins;
  const ordered = others
    .map((origin, index) => ({ origin, index, latency: latencyOf(latencies, origin) }))
    .sort((a, b) => (a.latency === b.latency ? a.index - b.index : a.latency < b.latency ? -1 : 1))
    .map((entry) => entry.origin);
  return latencyOf(latencies, first) === Number.POSITIVE_INFINITY ? [...ordered, first] : [first, ...ordered];
}

// An address as the model list compares it: trimmed, trailing slashes removed.
export function comparableAddress(text: string): string {
  return text.trim().replace(/\/+$/, "");
}
