#include "rules/api_key_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "support/build_settings.h"

namespace lumivane {
namespace {

TEST(ValidateApiKey, AcceptsAndTrims) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string max = "sk-" + std::string(512, 'A');
  const Case cases[] = {
      {"sk-abcdefghijkl", "sk-abcdefghijkl"},                       // 15 bytes
      {max, max},                                                   // 515 bytes
      {" \t\r\nsk-abc_DEF-123456\n ", "sk-abc_DEF-123456"},
      {"\xC2\xA0sk-abcdefghijkl\xE3\x80\x80", "sk-abcdefghijkl"},  // no-break and ideographic spaces
      {"\xE2\x80\xA8sk-abcdefghijkl\xC2\x85", "sk-abcdefghijkl"},  // line separator, next line
      {"sk-Your-api-key", "sk-Your-api-key"},                       // placeholder, one letter's case
      {std::string(LUMIVANE_PLACEHOLDER_API_KEY) + "x", std::string(LUMIVANE_PLACEHOLDER_API_KEY) + "x"},
      {"sk-------------", "sk-------------"},
  };
  for (const Case& c : cases) {
    auto key = validate_api_key(c.input);
    ASSERT_TRUE(key.has_value()) << c.input;
    EXPECT_EQ(*key, c.expected);
  }
}

TEST(ValidateApiKey, Refuses) {
  const std::string refused[] = {
      "",
      "   ",
      "sk-",
      "sk-abcdefghijk",                   // 14 bytes
      "sk-" + std::string(513, 'a'),      // 516 bytes
      "SK-abcdefghijkl",
      "xsk-abcdefghijkl",
      "sk-abcdef ghijkl",
      "sk-abcdef.ghijkl",
      "sk-abcdef+ghijkl",
      "sk-abcdef/ghijkl=",
      "sk-abcdefghijkl\xC3\xA9",          // non-ASCII letter
      "sk-abcdefghij\xE2\x80\x8Bkl",      // zero-width space is not white space
      "sk-abcdefghijkl\xE2\x80\x8B",
      "sk-abcdefghijkl\xff",
      "\xC0\xA0sk-abcdefghijkl",          // an overlong space is malformed, not white space
      LUMIVANE_PLACEHOLDER_API_KEY,
      std::string(" ") + LUMIVANE_PLACEHOLDER_API_KEY + "\n",
  };
  for (const std::string& input : refused) {
    auto key = validate_api_key(input);
    ASSERT_FALSE(key.has_value()) << input;
    EXPECT_EQ(key.error(), "请提供有效的 API 密钥");
  }
}

}  // namespace
}  // namespace lumivane
