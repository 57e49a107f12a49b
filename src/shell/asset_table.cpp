/*
 * Looks up embedded files, unpacks them and works out which file and content type answer a
 * request. A request path goes through resolve_asset_key to a key of the table; that key then
 * serves get for the bytes and mime_type_for for the type. The table holds views, so the storage
 * behind them must outlive it and the pointers and views it hands out.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace lumivane::shell {

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const AssetEntry& e) { return e.key == key; });
  return it == entries.end() ? nullptr : &*it;
}

// The two layers keep two outcomes apart: an outer nullopt means no such key, an inner failure
// means the entry exists but cannot be unpacked.
std::optional<Result<std::string>> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->brotli);
}

std::vector<std::string_view> AssetTable::script_hashes_for(std::string_view page) const {
  std::vector<std::string_view> out(global_script_hashes.begin(), global_script_hashes.end());
  for (const PageScriptHashes& p : page_script_hashes) {
    if (p.page == page) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  }
  return out;
}

Result<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("brotli decoder unavailable");
  std::string out;
  const uint8_t* next_in = stream.data();
  size_t avail_in = stream.size();
  std::array<uint8_t, 64 * 1024> buffer;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The starting value lets the loop run once. All input is offered from the start, so a request
  // for more input means a truncated stream: it ends the loop and fails the test below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = buffer.data();
    size_t avail_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out is the room left in the buffer: if 65,536 bytes were free and 536 remain, 65,000
    // are appended.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after the stream's end mean the entry is not one stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) {
    return fail("damaged embedded asset");
  }
  return out;
}

std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path) {
  std::string_view path = request_path;
  // At most one slash is dropped from each end. "/settings/" gives "settings", then the keys
  // "/settings", "/settings.html", "/settings/index.html" and "/index.html" are tried in that
  // order; "/" gives "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  std::string base = path.empty() ? std::string("index.html") : std::string(path);
  const std::array<std::string, 4> candidates = {
      "/" + base, "/" + base + ".html", "/" + base + "/index.html", std::string("/index.html")};
  for (const std::string& key : candidates) {
    if (table.find(key) != nullptr) return key;
  }
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},       {".ico", "image/x-icon"},
      {".woff", "font/woff"},        {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
      {".txt", "text/plain"},        {".wasm", "application/wasm"},
  };
  std::string_view name = key.substr(key.rfind('/') == std::string_view::npos ? 0 : key.rfind('/'));
  for (const auto& [ext, type] : kTypes) {
    // The comparison is case-sensitive. Each extension includes its dot and must end the name, so
    // ".woff" does not match "a.woff2" and the table's order does not matter.
    if (name.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

}  // namespace lumivane::shell
