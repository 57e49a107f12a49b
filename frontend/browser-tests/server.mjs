// A small static server for the built page that answers like the shell:
// the same lookup order, and the shell's policy on every HTML page.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { join, relative, sep } from "node:path";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png" };

function listFiles(root, dir = root) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? listFiles(root, full) : ["/" + relative(root, full).split(sep).join("/")];
  });
}

export function scriptHash(bytes) {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

export function contentSecurityPolicy(hashes) {
  return [
    "default-src 'self'",
    ["script-src 'self'", ...hashes].join(" "),
    "style-src 'self'",
    "img-src 'self' data:",
    "connect-src ipc: http://ipc.localhost",
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}

export function loadAssets(root) {
  const files = new Map(listFiles(root).map((key) => [key, readFileSync(join(root, key))]));
  const hashes = [...files].filter(([key]) => key.endsWith(".js")).map(([, bytes]) => scriptHash(bytes));
  return { files, policy: contentSecurityPolicy(hashes) };
}

function lookup(files, requestPath) {
  let path = requestPath.replace(/\/$/, "").replace(/^\//, "");
  if (path === "") path = "index.html";
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, "index.html"]) {
    if (files.has(`/${candidate}`)) return `/${candidate}`;
  }
  return null;
}

export async function startServer(root) {
  const { files, policy } = loadAssets(root);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const key = lookup(files, path);
    if (!key) {
      response.writeHead(404).end();
      return;
    }
    const ext = key.slice(key.lastIndexOf("."));
    const headers = { "Content-Type": TYPES[ext] ?? "application/octet-stream", "Cache-Control": "no-store" };
    if (ext === ".html") headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers).end(files.get(key));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, policy, files, close: () => new Promise((resolve) => server.close(resolve)) };
}
