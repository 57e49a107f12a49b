// The Codex connection as the front end sees it (the summary `inspect`
// shows) and the address and key a relay call uses. A stored key is reused
// only for the very address it was stored with. Callers hold the Codex group
// mutex; every call reads the file afresh.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

// The two paths of the Codex group that decide which file is read.
struct CodexConfigPaths {
  std::filesystem::path default_config_path;
  std::filesystem::path selected_config_path;
};

// A relay address (normalised), its key (trimmed) and a model (left empty
// here; the caller fills it).
struct RelayConnection {
  std::string base_url;
  std::string api_key;
  std::string model;
};

// {file, revision, baseUrl, model, serviceTier, hasKey, modelChannel,
//  supportsWebsockets, keepOfficialLogin, platform}
Result<Json> read_codex_connection(const CodexConfigPaths& paths);

// A typed key is checked and used without reading the file; an empty one is
// replaced by the stored key of the same address.
Result<RelayConnection> resolve_codex_api_key(const CodexConfigPaths& paths, std::string_view api_key,
                                              std::string_view base_url);

// The same over bytes the caller already read (parsed only when no key was
// typed), so the key comes from the very bytes the caller goes on with.
Result<RelayConnection> resolve_codex_api_key_from(const FileContents& content, std::string_view api_key,
                                                   std::string_view base_url);

}  // namespace lumivane
