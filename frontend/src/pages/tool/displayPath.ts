// A path without the extended-length prefix, as the user knows it.
export function displayPath(path: string | null | undefined): string {
  if (!path) return "";
  if (path.startsWith("\\\\?\\UNC\\")) return `\\\\${path.slice(8)}`;
  if (/^\\\\\?\\[A-Za-z]:\\/u.test(path)) return path.slice(4);
  return path;
}
