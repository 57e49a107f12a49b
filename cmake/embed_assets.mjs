// Usage: node embed_assets.mjs <dist folder> <output .cpp> <function name>
// Writes a C++ source whose function returns the AssetTable of the folder:
// every file as one brotli stream, every script's SHA-256 for script-src.
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync, renameSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [dist, output, fn] = process.argv.slice(2);
if (!dist || !output || !/^[A-Za-z_][A-Za-z0-9_]*$/.test(fn ?? "")) {
  console.error("usage: embed_assets.mjs <dist> <output.cpp> <function>");
  process.exit(2);
}

function walk(folder) {
  const out = [];
  for (const name of readdirSync(folder).sort()) {
    const full = join(folder, name);
    if (statSync(full).isDirectory()) out.push(...walk(full));
    else out.push(full);
  }
  return out;
}

let files;
try {
  files = walk(dist);
} catch (e) {
  console.error(`cannot read the front end build ${dist}: ${e.message}`);
  process.exit(1);
}
if (!files.some((f) => relative(dist, f) === "index.html")) {
  console.error(`${dist} has no index.html: build the front end first`);
  process.exit(1);
}

const cString = (s) => JSON.stringify(s); // keys are ASCII paths; JSON quoting is valid C++
const arrays = [];
const entries = [];
const scriptHashes = [];
const pages = [];
files.forEach((file, i) => {
  const key = "/" + relative(dist, file).split(sep).join("/");
  if (!/^[\x20-\x7e]+$/.test(key) || key.includes('"') || key.includes("\\")) {
    console.error(`unsupported file name in the front end build: ${key}`);
    process.exit(1);
  }
  const bytes = readFileSync(file);
  const stream = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  const lines = [];
  for (let at = 0; at < stream.length; at += 24) {
    lines.push(Array.from(stream.subarray(at, at + 24), (b) => `0x${b.toString(16).padStart(2, "0")}`).join(","));
  }
  arrays.push(`const unsigned char kAsset${i}[] = {\n${lines.join(",\n")}\n};`);
  entries.push(`  {${cString(key)}, std::span<const unsigned char>(kAsset${i}, ${stream.length})},`);
  if (/\.m?js$/.test(key)) {
    scriptHashes.push(`'sha256-${createHash("sha256").update(bytes).digest("base64")}'`);
  }
  if (key.endsWith(".html")) pages.push(key);
});

const source = `// Generated from the front end build by embed_assets.mjs; do not edit.
#include "shell/asset_table.h"

namespace lumivane::shell {
namespace {

${arrays.join("\n\n")}

const AssetEntry kEntries[] = {
${entries.join("\n")}
};

const std::string_view kGlobalScriptHashes[] = {
${scriptHashes.map((h) => `  ${cString(h)},`).join("\n") || '  ""'}
};

// Every page has its own (empty) list beside the global one.
const PageScriptHashes kPageScriptHashes[] = {
${pages.map((p) => `  {${cString(p)}, {}},`).join("\n")}
};

}  // namespace

const AssetTable& ${fn}() {
  static const AssetTable table{
      kEntries,
      std::span<const std::string_view>(kGlobalScriptHashes, ${scriptHashes.length}),
      kPageScriptHashes};
  return table;
}

}  // namespace lumivane::shell
`;

mkdirSync(dirname(output), { recursive: true });
const temporary = `${output}.tmp-${process.pid}`;
writeFileSync(temporary, source);
renameSync(temporary, output);
