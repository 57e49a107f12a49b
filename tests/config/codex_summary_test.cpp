/*
 * Runs a table of configuration texts through summarize_codex_config_text and checks the address,
 * model and login flag derived from each. Text that is absent, not UTF-8 or not TOML gives empty
 * fields and a false flag, not an error.
 */
#include "config/codex_summary.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

TEST(CodexSummary, FollowsTheNamedProviderAndItsRules) {
  struct Case {
    FileContents text;
    std::optional<std::string> base_url;
    std::optional<std::string> model;
    bool keep;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false},
      {std::string("\xFF"), std::nullopt, std::nullopt, false},
      {std::string("a = = 1"), std::nullopt, std::nullopt, false},
      {std::string("model = \"gpt-5\"\n[model_providers.custom]\nbase_url = \"https://r.example/\"\n"
                   "requires_openai_auth = true\n"),
       "https://r.example/v1", "gpt-5", true},
      // Any provider id is followed, "openai" too.
      {std::string("model_provider = \"openai\"\n[model_providers.openai]\nbase_url = \"http://o.example/v1\"\n"
                   "[model_providers.custom]\nbase_url = \"https://r.example\"\n"),
       "http://o.example/v1", std::nullopt, false},
      // Invalid address, model and flag types are dropped one by one.
      {std::string("model = \"-bad\"\nmodel_providers = { custom = { base_url = \"ftp://x\", "
                   "requires_openai_auth = \"yes\" } }\n"),
       std::nullopt, std::nullopt, false},
      {std::string("model_provider = 3\nmodel_providers.custom.base_url = \"https://d.example/api\"\n"),
       "https://d.example/api/v1", std::nullopt, false},
  };
  for (const Case& c : cases) {
    CodexBackupSummary summary = summarize_codex_config_text(c.text);
    EXPECT_EQ(summary.base_url, c.base_url) << c.text.value_or("<absent>");
    EXPECT_EQ(summary.model, c.model) << c.text.value_or("<absent>");
    EXPECT_EQ(summary.keep_official_login, c.keep) << c.text.value_or("<absent>");
  }
}

}  // namespace
}  // namespace lumivane
