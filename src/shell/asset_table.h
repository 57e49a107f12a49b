// The front end compiled into the program: one brotli stream per file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace lumivane::shell {

struct AssetEntry {
  std::string_view key;  // path from the build root, "/" separators, leading "/"
  std::span<const unsigned char> brotli;
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> global_script_hashes;  // "'sha256-…'"
  std::span<const PageScriptHashes> page_script_hashes;

  const AssetEntry* find(std::string_view key) const;  // exact compare
  // The decompressed bytes of a key; nullopt when absent, failure when the
  // stored stream is damaged.
  std::optional<Result<std::string>> get(std::string_view key) const;
  // The global hashes followed by the page's own.
  std::vector<std::string_view> script_hashes_for(std::string_view page) const;
};

Result<std::string> brotli_decompress(std::span<const unsigned char> stream);

// The key that answers a request path: the path, then with ".html", then
// with "/index.html", then "/index.html". nullopt when none is in the table.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view request_path);

// Content type by the key's extension.
std::string_view mime_type_for(std::string_view key);

}  // namespace lumivane::shell
