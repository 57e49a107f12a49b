/*
 * Checks which auth.json contents count as a ChatGPT sign-in, and which states of the file on disk
 * are treated as if it were absent. The two steps are separate: read_codex_auth_json finds and
 * parses the file, has_chatgpt_credentials judges the parsed value.
 */
#include "config/official_auth.h"

#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The mode is matched by exact case. "chatgpt" needs all three tokens as non-blank text, where
// U+3000 counts as blank; "chatgptAuthTokens" needs access_token plus account_id or id_token. With
// a missing or null mode, a non-blank API key outranks the tokens and a blank one does not.
TEST(OfficialAuth, ChatGptCredentialRules) {
  struct Case {
    const char* auth;
    bool signed_in;
  } cases[] = {
      {R"({"auth_mode":"chatgpt","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", true},
      {R"({"auth_mode":"chatgpt","tokens":{"id_token":"i","access_token":"a","refresh_token":" \u3000"}})", false},
      {R"({"auth_mode":"chatgpt","tokens":{"id_token":"i","access_token":"a","refresh_token":1}})", false},
      {R"({"auth_mode":"chatgptAuthTokens","tokens":{"access_token":"a","account_id":"c"}})", true},
      {R"({"auth_mode":"chatgptAuthTokens","tokens":{"access_token":"a","id_token":"i"}})", true},
      {R"({"auth_mode":"chatgptAuthTokens","tokens":{"id_token":"i","account_id":"c"}})", false},
      {R"({"auth_mode":"personalAccessToken","personal_access_token":"p"})", true},
      {R"({"auth_mode":"personalAccessToken","tokens":{"personal_access_token":"p"}})", false},
      {R"({"auth_mode":"apikey","OPENAI_API_KEY":"k"})", false},
      {R"({"auth_mode":"ChatGPT","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", false},
      {R"({"OPENAI_API_KEY":"k","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", false},
      {R"({"OPENAI_API_KEY":" ","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", true},
      {R"({"auth_mode":null,"tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", true},
      {R"({"tokens":[]})", false},
      {R"([])", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_chatgpt_credentials(Json::parse(c.auth)), c.signed_in) << c.auth;
  }
}

TEST(OfficialAuth, UnreadableFilesCountAsAbsent) {
  TempDir temp;
  // The profile is never created: only its folder matters, because auth.json is looked for there.
  const fs::path profile = temp / "work.config.toml";
  EXPECT_EQ(read_codex_auth_json(profile), std::nullopt);

  testing::write_bytes(temp / "auth.json", R"({"auth_mode":"personalAccessToken","personal_access_token":"p"})");
  std::optional<Json> auth = read_codex_auth_json(profile);
  ASSERT_TRUE(auth.has_value()) << "looked for beside the profile file";
  EXPECT_TRUE(has_chatgpt_credentials(*auth));

  // Cut-off JSON, a byte order mark, and valid JSON of 1,048,584 bytes, eight over the limit.
  for (const std::string& bad : {std::string("{"), std::string("\xEF\xBB\xBF{}"),
                                 "{\"a\":\"" + std::string(1'048'576, 'x') + "\"}"}) {
    testing::write_bytes(temp / "auth.json", bad);
    EXPECT_EQ(read_codex_auth_json(profile), std::nullopt) << bad.size();
  }
  // Exactly the limit is read.
  testing::write_bytes(temp / "auth.json", "{}" + std::string(1'048'574, ' '));
  EXPECT_TRUE(read_codex_auth_json(profile).has_value());

  fs::remove(temp / "auth.json");
  fs::create_directories(temp / "auth.json");
  EXPECT_EQ(read_codex_auth_json(profile), std::nullopt);
  fs::remove(temp / "auth.json");
  testing::write_bytes(temp / "real.json", "{}");
  // The target is readable and valid, so it is the link itself that gets refused.
  fs::create_symlink(temp / "real.json", temp / "auth.json");
  EXPECT_EQ(read_codex_auth_json(profile), std::nullopt);
}

}  // namespace
}  // namespace lumivane
