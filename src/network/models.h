// The relay's model lists for Codex: fetching the list document for a
// runtime version and reading the model identifiers out of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "network/http_client.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

inline constexpr char kModelListUnavailable[] = "模型列表获取失败，请稍后重试。";
inline constexpr char kModelListRefusedKey[] = "无法获取模型，请检查密钥及访问权限。";
inline constexpr char kModelListMalformed[] = "模型列表格式无效。";
inline constexpr char kModelListReportedFailure[] = "模型列表获取失败。";
inline constexpr char kModelListEmpty[] = "没有可用模型，已保留原配置。";
inline constexpr char kCodexVersionRequired[] = "请先选择 Codex 内核版本。";
inline constexpr std::size_t kMaxModelListEntries = 5000;

// The listed models ("visibility" "list", "supported_in_api" true) in
// document order without duplicates; one bad listed slug fails the list.
Result<std::vector<std::string>> parse_codex_model_list(const Json& document);

// GET <base>/models?client_version=<version> with the key as a bearer token.
// A plain-http base URL gets a fresh client that permits http; any other uses
// `shared_client`. Gives the whole document when it lists at least one model.
Result<Json> fetch_codex_model_list(std::string_view base_url, std::string_view api_key,
                                    std::string_view runtime_version, const HttpClient& shared_client);

}  // namespace lumivane
