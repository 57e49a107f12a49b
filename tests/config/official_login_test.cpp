// The sign-in's verdicts and command lines: what auth.json says, what the
// Codex tool's status probe says (its first line that names a state wins),
// and the command line of both.
#include "config/official_login.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/official_auth.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

// The file's verdict, and beside it what has_official_login and inspect
// report for the same file: a blank key is absent for both, so a ChatGPT
// sign-in with an empty OPENAI_API_KEY field is "chatgpt" everywhere.
TEST(OfficialLogin, TheFileVerdict) {
  struct Case {
    const char* auth;  // nullptr: no file
    const char* verdict;
    bool credentials;
  } cases[] = {
      {nullptr, "missing", false},
      {"[]", "missing", false},
      {R"({"auth_mode":"chatgpt","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt", true},
      {R"({"auth_mode":"chatgpt"})", "missing", false},
      {R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-x"})", "apiKey", false},
      {R"({"auth_mode":"ApiKey","OPENAI_API_KEY":"sk-x"})", "missing", false},
      {R"({"auth_mode":"personalAccessToken","personal_access_token":"p"})", "missing", true},
      {R"({"OPENAI_API_KEY":"sk-x","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "apiKey", false},
      {R"({"OPENAI_API_KEY":" sk-x ","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "apiKey",
       false},
      {R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt", true},
      // Without auth_mode a key counts only when it is a text with something
      // besides white space in it.
      {R"({"OPENAI_API_KEY":"","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt", true},
      {R"({"OPENAI_API_KEY":"  \t\r\n","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})",
       "chatgpt", true},
      {R"({"OPENAI_API_KEY":"\u3000\u00a0","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})",
       "chatgpt", true},
      {R"({"OPENAI_API_KEY":7,"tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt", true},
      {R"({"OPENAI_API_KEY":["sk-x"],"tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt",
       true},
      {R"({"OPENAI_API_KEY":""})", "missing", false},
  };
  for (const Case& c : cases) {
    std::optional<Json> auth;
    if (c.auth != nullptr) auth = read_json(c.auth).value();
    EXPECT_EQ(auth_file_verdict(auth), c.verdict) << (c.auth ? c.auth : "none");
    EXPECT_EQ(auth && has_chatgpt_credentials(*auth), c.credentials) << (c.auth ? c.auth : "none");
  }
}

TEST(OfficialLogin, TheProbesFirstStateLineDecides) {
  struct Case {
    const char* errors;
    const char* output;
    int exit_code;
    std::optional<std::string> verdict;
  } cases[] = {
      {"", "Logged in using ChatGPT\n", 0, "chatgpt"},
      {"", "  Logged in using ChatGPT \r\n", 0, "chatgpt"},
      {"", "Logged in using ChatGPT\n", 1, "missing"},
      {"", "API key configured - sk-abc***xyz\nAuthentication is checked when you send a request.\n", 0, "apiKey"},
      {"", "Logged in using an API key - sk-abc***\n", 0, "apiKey"},
      {"", "NOT LOGGED IN\n", 1, "missing"},
      {"", "Logged in using something new\n", 0, "missing"},
      {"Not logged in\n", "Logged in using ChatGPT\n", 0, "missing"},  // standard error first
      {"WARNING: proceeding\n", "Logged in using ChatGPT\n", 0, "chatgpt"},
      {"Error: --profile only applies to runtime commands\n", "", 1, std::nullopt},
      {"", "", 0, std::nullopt},
      {"", "\xff\xfe\nNot logged in\n", 1, "missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(login_status_verdict(c.errors, c.output, c.exit_code), c.verdict) << c.output << c.errors;
  }
}

TEST(OfficialLogin, TheCommandLinePointsCodexHomeAtTheFilesFolder) {
  auto login = build_codex_login_command("/opt/codex", "/home/me/.codex/work.config.toml", false);
  ASSERT_TRUE(login) << login.error();
  EXPECT_EQ(login->program, "/opt/codex");
  EXPECT_EQ(login->arguments, (std::vector<std::string>{"login"}));
  ASSERT_EQ(login->environment.size(), 1u);
  EXPECT_EQ(login->environment[0].first, "CODEX_HOME");
  EXPECT_EQ(login->environment[0].second, "/home/me/.codex");
  auto status = build_codex_login_command("/opt/codex", "/home/me/.codex/config.toml", true);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->arguments, (std::vector<std::string>{"login", "status"}));
  auto none = build_codex_login_command("/opt/codex", "config.toml", false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "无法定位 Codex 配置目录。");
}

}  // namespace
}  // namespace lumivane
