// The sign-in's verdicts and command lines: what auth.json says, what the
// Codex tool's status probe says (its first line that names a state wins),
// and the command line of both.
#include "config/official_login.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/json_reader.h"

namespace lumivane {
namespace {

TEST(OfficialLogin, TheFileVerdict) {
  struct Case {
    const char* auth;  // nullptr: no file
    const char* verdict;
  } cases[] = {
      {nullptr, "missing"},
      {"[]", "missing"},
      {R"({"auth_mode":"chatgpt","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt"},
      {R"({"auth_mode":"chatgpt"})", "missing"},
      {R"({"auth_mode":"apikey","OPENAI_API_KEY":"sk-x"})", "apiKey"},
      {R"({"auth_mode":"ApiKey","OPENAI_API_KEY":"sk-x"})", "missing"},
      {R"({"auth_mode":"personalAccessToken","personal_access_token":"p"})", "missing"},
      {R"({"OPENAI_API_KEY":"sk-x","tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "apiKey"},
      {R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"i","access_token":"a","refresh_token":"r"}})", "chatgpt"},
  };
  for (const Case& c : cases) {
    std::optional<Json> auth;
    if (c.auth != nullptr) auth = read_json(c.auth).value();
    EXPECT_EQ(auth_file_verdict(auth), c.verdict) << (c.auth ? c.auth : "none");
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
