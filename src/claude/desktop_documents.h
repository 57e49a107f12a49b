// The four documents of a Claude desktop gateway configuration, edited key by
// key: a key that is there keeps its place and gets the new value, a new key
// is appended, and everything the program does not name stays as read.
//
//   plan_claude_desktop_config(paths, connection, options, revision) ->
//     DesktopChange: the four files as read (before) and the texts to write
//     (after); no file is touched, and any failure leaves nothing to write.
//     A given revision (desktop_files_revision) must be the one of the bytes
//     read, else kConfigChangedMessage.
// Pure apart from the four guarded reads; any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "claude/desktop_paths.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kDesktopConfigNotJsonMessage = "Claude 桌面版配置不是有效的 JSON，未修改任何文件。";
inline constexpr std::string_view kDesktopConfigNotObjectMessage = "Claude 桌面版配置必须是 JSON 对象。";
inline constexpr std::string_view kDesktopConfigTooLargeMessage = "Claude 桌面版配置超过 2 MB。";
inline constexpr std::string_view kDesktopConfigRenderMessage = "无法生成 Claude 桌面版配置。";
inline constexpr std::string_view kTooManyDesktopModelsMessage = "桌面版模型列表最多支持 200 个模型。";
inline constexpr std::string_view kNoDesktopApiKeyMessage = "请输入 API 密钥。";
inline constexpr std::string_view kLibraryEntriesNotArrayMessage = "Claude 配置索引 entries 必须是数组。";
inline constexpr std::size_t kMaxDesktopModels = 200;

// The app's settings that the user chooses; the defaults stand for an absent
// argument.
struct ClaudeDesktopOptions {
  bool model_discovery = true;
  bool context1m = true;
  bool allow_all_websites = false;
  std::vector<std::string> models;
};

// What the user gave: an empty (or white-space) key reuses the one stored
// with the same address, as stored.
struct DesktopConnection {
  std::string base_url;
  std::string api_key;
  std::string model;
};

// One change of the four files, in their one order.
struct DesktopChange {
  std::array<std::filesystem::path, 4> paths;
  std::array<FileContents, 4> before;
  std::array<std::string, 4> after;
};

// Absent is the empty object; the bytes must be one JSON object.
Result<Json> parse_claude_desktop_config(const FileContents& bytes);

// One file's bytes and what they parse to.
struct DesktopConfigRead {
  FileContents bytes;
  Json document;
};

// The guarded read and the parser.
Result<DesktopConfigRead> read_claude_desktop_config(const std::filesystem::path& path,
                                                     const FileOps& ops = posix_file_ops());

// Two-space pretty JSON with one trailing line feed, at most 2 MB.
Result<std::string> render_desktop_config_text(const Json& document);

// The program's entry in the library index's `entries`, or null.
const Json* find_applied_library_entry(const Json& entries);

// An array holding the text "*".
bool contains_wildcard_host(const Json& value);

// The key for the normalised `base_url`: the given one after the key rule,
// or (when none was given) the profile's inferenceGatewayApiKey, only when
// the profile's inferenceGatewayBaseUrl normalises to that very address. The
// stored text is taken as it is: Claude may keep it encrypted, so the key rule
// cannot judge it. A blank one is no key, and a key never moves to another
// address.
Result<std::string> choose_api_key(const std::string& given, const std::string& base_url, const Json& profile);

Result<DesktopChange> plan_claude_desktop_config(const ClaudeDesktopPaths& paths, const DesktopConnection& connection,
                                                 const ClaudeDesktopOptions& options,
                                                 const std::optional<std::string>& revision = std::nullopt,
                                                 const FileOps& ops = posix_file_ops());

}  // namespace lumivane
