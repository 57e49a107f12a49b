// Masking of secrets in configuration texts before they are shown (backup
// preview) or handed out (diagnostics report). The TOML text is never
// rendered anew: only the source bytes of each secret value and of each
// comment that carries a secret are replaced, so everything else stays byte
// for byte. Pure functions; any thread.
//
//   is_sensitive_key("accessToken") == true     camelCase split, lower-cased,
//   is_sensitive_key("APIKey") == false         eight exempt names, then the
//   is_sensitive_key("max_tokens") == false     key/token/secret/... pattern
//   redact_value_text("Bearer abc")             -> "Bearer （已隐藏）"
//   redact_value_text("https://u:p@h/?api_key=x") -> "https://u:REDACTED@h/?api_key=%EF%BC%88..."
//   redact_toml_text(bytes)                     the masked preview, or one of
//                                               the four messages below
//
// What is masked in TOML: every scalar under a sensitive key (any depth, a
// number or boolean becomes the mask text as a TOML string); the argument
// after a sensitive "--flag" in a list, and "--flag=value" forms; API keys
// ("sk-..."), bearer credentials, URL passwords ("REDACTED") and sensitive URL
// query values inside any text; the same inside comments, plus "name = value"
// pairs with a sensitive name. The provider header
// model_providers.<id>.http_headers.x-openai-actor-authorization stays
// visible when it equals that provider's valid base_url.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/regex.h"
#include "support/result.h"

namespace lumivane {

inline constexpr std::string_view kMaskText = "（已隐藏）";
inline constexpr std::string_view kMaskedBearer = "Bearer （已隐藏）";
inline constexpr std::string_view kMaskedUrlPassword = "REDACTED";

inline constexpr std::string_view kRedactNotUtf8Message = "备份不是有效的 UTF-8 TOML。";
inline constexpr std::string_view kRedactNotTomlMessage = "备份不是有效的 TOML，无法预览。";
inline constexpr std::string_view kRedactNoSpanMessage = "无法定位备份中的敏感字段。";
inline constexpr std::string_view kRedactFailedMessage = "无法生成脱敏预览。";
// The attachment's content for every failure: the report tells no reasons.
inline constexpr std::string_view kReportConfigUnreadable = "配置无法读取或解析，未附加原文。";
// Files larger than this are not attached to a report.
inline constexpr std::size_t kReportConfigLimit = 1'048'576;

bool is_sensitive_key(std::string_view name);

// Never fails; text that is not UTF-8 is answered unchanged.
std::string redact_value_text(std::string_view text);

// A date-time under a sensitive key cannot carry the mask text and fails with
// "无法生成脱敏预览。". Float values (nan included) that are not masked are
// left alone.
Result<std::string> redact_toml_text(std::string_view bytes);

// One attached configuration of the diagnostics report.
struct RedactedConfiguration {
  std::string source;   // the caller's label, unchanged
  std::string content;  // the masked text, or kReportConfigUnreadable
};

// Never fails: a file that does not open (missing), cannot be read, exceeds
// 1 MiB, or is not a regular file (a folder, FIFO or device) or does not
// mask gets kReportConfigUnreadable as its content; the unmasked text is
// never attached.
// Links are followed.
RedactedConfiguration read_redacted_config_for_report(const std::filesystem::path& path, std::string_view source);

// The comment patterns in their linear-time form; exposed for the test that
// compares them with the plain patterns.
const Regex& comment_url_pattern();
const Regex& comment_pair_pattern();
// What they find in a comment of ASCII only, found without the engine: the
// first match at or after `from` into `match` (the whole match and the
// groups), or false.
bool next_comment_url_in_ascii(std::string_view text, std::size_t from, RegexMatch& match);
bool next_comment_pair_in_ascii(std::string_view text, std::size_t from, RegexMatch& match);
// Where their next match can begin at the earliest (Regex::StartBound).
std::size_t comment_url_start_bound(std::string_view text, std::size_t from);
std::size_t comment_pair_start_bound(std::string_view text, std::size_t from);

}  // namespace lumivane
