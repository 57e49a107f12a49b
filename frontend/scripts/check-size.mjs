// Fails the build when the embedded front end (every file of dist/, each one
// brotli stream as the shell embeds it) is over its size budget.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";
import { fileURLToPath } from "node:url";

const BUDGET = 50 * 1024;
const dist = fileURLToPath(new URL("../dist", import.meta.url));

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? files(full) : [full];
  });
}

let total = 0;
for (const file of files(dist)) {
  total += brotliCompressSync(readFileSync(file), { params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY } }).length;
}
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
if (total > BUDGET) {
  console.error(`front end: ${kib(total)} of brotli, over the budget of ${kib(BUDGET)}`);
  process.exit(1);
}
console.log(`front end: ${kib(total)} of brotli (budget ${kib(BUDGET)})`);
