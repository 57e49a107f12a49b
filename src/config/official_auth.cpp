/*
 * Reads the sign-in data in auth.json and judges which credentials are present.
 * read_codex_auth_json folds each failure into an empty result, so its caller can't tell a missing
 * file from a broken one. has_chatgpt_credentials takes the parsed value and chooses the required
 * fields by auth_mode. Its field tests go through has_auth_text, so a blank text counts as absent.
 */
#include "config/official_auth.h"

#include <string>
#include <string_view>

#include "platform/safe_open.h"
#include "support/json_reader.h"
#include "support/white_space.h"

namespace lumivane {
bool has_auth_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return false;
  auto found = object.find(std::string(key));
  return found != object.end() && found->is_string() &&
         !trim_unicode_white_space(found->get_ref<const std::string&>()).empty();
}

namespace {

bool has_chatgpt_tokens(const Json& auth) {
  auto tokens = auth.find("tokens");
  if (tokens == auth.end()) return false;
  return has_auth_text(*tokens, "id_token") && has_auth_text(*tokens, "access_token") &&
         has_auth_text(*tokens, "refresh_token");
}

}  // namespace

std::optional<Json> read_codex_auth_json(const std::filesystem::path& config_path) {
  const std::filesystem::path folder = config_path.parent_path();
  if (folder.empty()) return std::nullopt;
  auto opened = open_regular_file(folder / "auth.json");
  if (!opened) return std::nullopt;
  std::string bytes;
  // One byte beyond the limit is requested so that the size test below can tell a file of exactly
  // 1,048,576 bytes, which is accepted, from a longer one.
  if (!read_at_most(opened->fd.get(), kAuthJsonLimit + 1, bytes, static_cast<std::size_t>(opened->status.st_size))) {
    return std::nullopt;
  }
  if (bytes.size() > kAuthJsonLimit) return std::nullopt;
  JsonReadOptions options;
  options.refuse_duplicate_keys = false;
  JsonReadResult parsed = read_json(bytes, options);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

bool has_chatgpt_credentials(const Json& auth) {
  if (!auth.is_object()) return false;
  auto mode = auth.find("auth_mode");
  if (mode == auth.end() || !mode->is_string()) {
    // Without a text auth_mode, a non-blank API key wins over tokens: a file holding both is not
    // taken as a ChatGPT sign-in.
    if (has_auth_text(auth, "OPENAI_API_KEY")) return false;
    return has_chatgpt_tokens(auth);
  }
  const std::string& name = mode->get_ref<const std::string&>();
  if (name == "chatgpt") return has_chatgpt_tokens(auth);
  if (name == "chatgptAuthTokens") {
    auto tokens = auth.find("tokens");
    // Here one identifying field is enough beside the access token, and no refresh token is asked
    // for, unlike the "chatgpt" mode.
    return tokens != auth.end() && has_auth_text(*tokens, "access_token") &&
           (has_auth_text(*tokens, "id_token") || has_auth_text(*tokens, "account_id"));
  }
  if (name == "personalAccessToken") return has_auth_text(auth, "personal_access_token");
  return false;
}

}  // namespace lumivane
