// A value made on its first use. The Intl formatters and collators are built
// this way: each costs milliseconds of locale data at start, and the first
// page uses none of them.
export function once<T>(make: () => T): () => T {
  let made: { value: T } | undefined;
  return () => (made ??= { value: make() }).value;
}
