#include "rules/base_url.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane {
namespace {

constexpr const char* kRefused = nullptr;

struct Case {
  std::string input;
  const char* api;     // normalize_api_base_url, or kRefused
  const char* claude;  // normalize_claude_base_url, or kRefused
};

const Case kCases[] = {
    // Host only, root paths and the /v1 suffix.
    {"https://relay.example", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example/", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example//", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example/v1", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example/v1/", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example/v1//", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example/api", "https://relay.example/api/v1", "https://relay.example/api"},
    {"https://relay.example/api/", "https://relay.example/api/v1", "https://relay.example/api"},
    {"https://relay.example/api/v1", "https://relay.example/api/v1", "https://relay.example/api"},
    {"https://relay.example/v1/v1", "https://relay.example/v1/v1", "https://relay.example/v1"},
    {"https://relay.example/V1", "https://relay.example/V1/v1", "https://relay.example/V1"},
    {"https://relay.example/v11", "https://relay.example/v11/v1", "https://relay.example/v11"},
    {"https://relay.example/av1", "https://relay.example/av1/v1", "https://relay.example/av1"},
    {"https://relay.example/a//b//", "https://relay.example/a//b/v1", "https://relay.example/a//b"},
    // Only the three bytes "/v1" go: an empty segment before them stays.
    {"https://relay.example/x//v1", "https://relay.example/x//v1", "https://relay.example/x/"},
    {"https://relay.example//v1", "https://relay.example//v1", "https://relay.example/"},
    {"https://relay.example/a/../v1/./", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example/a/%2e%2e/b", "https://relay.example/b/v1", "https://relay.example/b"},
    // Scheme, host case, IDNA, ports.
    {"HTTPS://Relay.EXAMPLE/Api", "https://relay.example/Api/v1", "https://relay.example/Api"},
    {"http://relay.example:80/", "http://relay.example/v1", "http://relay.example"},
    {"https://relay.example:443", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example:8443/x", "https://relay.example:8443/x/v1", "https://relay.example:8443/x"},
    {"http://relay.example:443", "http://relay.example:443/v1", "http://relay.example:443"},
    {"http://127.0.0.1:3000", "http://127.0.0.1:3000/v1", "http://127.0.0.1:3000"},
    {"http://[::1]:8080/v1", "http://[::1]:8080/v1", "http://[::1]:8080"},
    {"https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example/v1", "https://xn--bcher-kva.example"},
    {"https:relay.example", "https://relay.example/v1", "https://relay.example"},
    {"https:\\\\relay.example\\api", "https://relay.example/api/v1", "https://relay.example/api"},
    {"ftp://relay.example", kRefused, kRefused},
    {"file:///v1", kRefused, kRefused},
    {"ws://relay.example", kRefused, kRefused},
    {"lumivane://configure/v1", kRefused, kRefused},
    {"mailto:a@relay.example", kRefused, kRefused},
    {"https://relay.example:99999", kRefused, kRefused},
    {"https://", kRefused, kRefused},
    {"https://exa mple.com", kRefused, kRefused},
    // White space: trimmed at both ends (Unicode White_Space), removed inside
    // only where the URL Standard removes it (tab and line breaks).
    {"  https://relay.example/api  ", "https://relay.example/api/v1", "https://relay.example/api"},
    {"\t\r\nhttps://relay.example\n", "https://relay.example/v1", "https://relay.example"},
    {"\xC2\xA0\xE3\x80\x80https://relay.example\xE2\x80\xA8\xC2\x85", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.\texample/a\nb", "https://relay.example/ab/v1", "https://relay.example/ab"},
    {"\xEF\xBB\xBFhttps://relay.example", kRefused, kRefused},  // a BOM is not white space
    {"", kRefused, kRefused},
    {" \t\xE3\x80\x80 ", kRefused, kRefused},
    {"relay.example/v1", kRefused, kRefused},
    {"/v1", kRefused, kRefused},
    // Credentials, query and fragment, also when empty.
    {"https://user@relay.example", kRefused, kRefused},
    {"https://user:pass@relay.example", kRefused, kRefused},
    {"https://:pass@relay.example", kRefused, kRefused},
    {"https://@relay.example", "https://relay.example/v1", "https://relay.example"},
    {"https://relay.example?", kRefused, kRefused},
    {"https://relay.example/v1?a=1", kRefused, kRefused},
    {"https://relay.example#", kRefused, kRefused},
    {"https://relay.example/#x", kRefused, kRefused},
    // Bytes that are not UTF-8.
    {"https://relay.example/\xFF", kRefused, kRefused},
};

TEST(BaseUrlRule, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    auto api = normalize_api_base_url(c.input);
    auto claude = normalize_claude_base_url(c.input);
    if (c.api == kRefused) {
      ASSERT_FALSE(api.has_value()) << *api;
      EXPECT_EQ(api.error(), "请输入有效的 API 地址。");
      ASSERT_FALSE(claude.has_value());
      EXPECT_EQ(claude.error(), "请输入有效的 API 地址。");
      continue;
    }
    ASSERT_TRUE(api.has_value()) << api.error();
    EXPECT_EQ(*api, c.api);
    ASSERT_TRUE(claude.has_value()) << claude.error();
    EXPECT_EQ(*claude, c.claude);
  }
}

TEST(BaseUrlRule, IsIdempotentAndNeverEndsInSlash) {
  for (const Case& c : kCases) {
    auto once = normalize_api_base_url(c.input);
    if (!once) continue;
    EXPECT_TRUE(once->ends_with("/v1")) << *once;
    auto twice = normalize_api_base_url(*once);
    ASSERT_TRUE(twice.has_value()) << *once;
    EXPECT_EQ(*twice, *once);
    auto claude = normalize_claude_base_url(c.input);
    ASSERT_TRUE(claude.has_value());
    EXPECT_EQ(*claude + "/v1", *once);
    // Fed back in, the Claude form is stable unless removing "/v1" exposed
    // another "/v1" or a trailing "/".
    auto claude_again = normalize_claude_base_url(*claude);
    ASSERT_TRUE(claude_again.has_value());
    if (!claude->ends_with("/v1") && !claude->ends_with("/")) {
      EXPECT_EQ(*claude_again, *claude);
    }
  }
}

TEST(BaseUrlRule, EquivalentSpellingsCompareEqual) {
  const char* spellings[] = {"https://relay.example/api", " HTTPS://RELAY.example/api/ ", "https://relay.example:443/api/v1//",
                             "https://relay.example/api/v1"};
  for (const char* s : spellings) EXPECT_EQ(normalize_api_base_url(s).value(), "https://relay.example/api/v1") << s;
}

TEST(BaseUrlRule, LengthLimitCountsTheInputAsGiven) {
  const std::string head = "https://relay.example/";
  std::string exact = head + std::string(kMaxApiBaseUrlBytes - head.size() - 3, 'a') + "/v1";
  ASSERT_EQ(exact.size(), 2048u);
  EXPECT_EQ(normalize_api_base_url(exact).value(), exact);
  EXPECT_FALSE(normalize_api_base_url(exact + "/").has_value());
  EXPECT_FALSE(normalize_api_base_url(exact + " ").has_value());
  std::string padded = "https://relay.example" + std::string(2048 - 21, ' ');
  ASSERT_EQ(padded.size(), 2048u);
  EXPECT_EQ(normalize_api_base_url(padded).value(), "https://relay.example/v1");
  EXPECT_FALSE(normalize_api_base_url(padded + " ").has_value());
  // A result that would grow past the limit ("/v1", IDNA) is refused, since
  // it could not be normalised again.
  std::string grown = head + std::string(2048 - head.size(), 'b');
  EXPECT_FALSE(normalize_api_base_url(grown).has_value());
  std::string fits = head + std::string(2048 - head.size() - 3, 'b');
  EXPECT_EQ(normalize_api_base_url(fits).value(), fits + "/v1");
  std::string idna = "https://" + std::string(2030, 'c') + ".Ã¼";
  ASSERT_LE(idna.size(), 2048u);
  EXPECT_FALSE(normalize_api_base_url(idna).has_value());
}

}  // namespace
}  // namespace lumivane
