/*
 * Checks Regex by compiling small patterns and comparing matches, groups and replacements with
 * known answers. One helper compiles a pattern and records a test failure if it is refused, and
 * the other reduces find_all to spans. Results come back as values that may hold an error, so
 * tests take .value() where success is expected and has_value() where refusal is the point. Span
 * offsets count bytes, which is why a two-byte letter ends at 2.
 */
#include "support/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane {
namespace {

Regex compile(std::string_view pattern) {
  auto regex = Regex::compile(pattern);
  EXPECT_TRUE(regex.has_value()) << pattern << ": " << (regex ? "" : regex.error());
  return *regex;
}

std::vector<Span> spans(const Regex& regex, std::string_view subject) {
  std::vector<Span> out;
  auto matches = regex.find_all(subject);
  for (const auto& match : matches.value()) out.push_back(match.span());
  return out;
}

TEST(Regex, UnicodeClassesAndCaseFolding) {
  EXPECT_TRUE(compile(R"(^\w+$)").full_match("密钥abc").value());
  EXPECT_TRUE(compile(R"(^\s$)").full_match("\xE3\x80\x80").value());  // ideographic space
  // 名 counts as a word character, so there is no \b between it and key.
  EXPECT_TRUE(compile(R"(\bkey\b)").contains_match("名key名").value() == false);
  EXPECT_TRUE(compile("(?i)api_key").contains_match("MY_API_KEY=1").value());
  EXPECT_FALSE(compile("api_key").contains_match("MY_API_KEY=1").value());
  EXPECT_TRUE(compile("(?i)ÄPFEL").contains_match("äpfel").value());
  // Exactly twelve characters follow sk-, the least that {12,} accepts.
  EXPECT_TRUE(compile("sk-[A-Za-z0-9_-]{12,}").contains_match("{\"k\":\"sk-abcdefghijkl\"}").value());
  EXPECT_FALSE(compile("abc").full_match("abcd").value());
}

TEST(Regex, FindAllGivesNonOverlappingSpansAndGroups) {
  // Each search resumes where the last match ended, so the fifth a is left over.
  EXPECT_EQ(spans(compile("aa"), "aaaaa"), (std::vector<Span>{{0, 2}, {2, 4}}));
  // Empty matches count too: one before b, then aaa at 1 to 4, then an empty one at the end.
  EXPECT_EQ(spans(compile("a*"), "baaa"), (std::vector<Span>{{0, 0}, {1, 4}, {4, 4}}));
  // Empty matches step over whole characters, never into one.
  EXPECT_EQ(spans(compile("x*"), "é"), (std::vector<Span>{{0, 0}, {2, 2}}));
  EXPECT_TRUE(spans(compile("z"), "").empty());

  std::string subject = "k1=v1; k2=; k3=v3";
  auto matches = compile(R"((\w+)=(\w+)?)").find_all(subject).value();
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].group(subject, 2), "v1");
  EXPECT_EQ(matches[1].group(subject, 1), "k2");
  // An optional group that took no part gives nullopt, not empty text.
  EXPECT_EQ(matches[1].group(subject, 2), std::nullopt);
  EXPECT_EQ(matches[2].span(), (Span{12, 17}));
  // One at a time: each match's groups are its own, not left from the one before.
  std::vector<std::optional<std::string_view>> values;
  ASSERT_TRUE(compile(R"((\w+)=(\w+)?)").for_each_match(subject, nullptr, [&](const RegexMatch& match) {
    values.push_back(match.group(subject, 2));
  }));
  EXPECT_EQ(values, (std::vector<std::optional<std::string_view>>{"v1", std::nullopt, "v3"}));
  int visits = 0;
  // The a at 0 would match, but the bad byte behind it refuses the subject before the first visit.
  EXPECT_FALSE(compile("a").for_each_match("a\xff", nullptr, [&](const RegexMatch&) { ++visits; }).has_value());
  EXPECT_EQ(visits, 0);

  auto later = compile("k").search(subject, 1).value();
  ASSERT_TRUE(later.has_value());
  // Starting at byte 1 skips the k at 0, and the next one begins k2 at 7.
  EXPECT_EQ(later->span().begin, 7u);
}

TEST(Regex, ReplaceAllWithGroupReferences) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* replacement;
    const char* expected;
  };
  // An unmatched group expands to nothing, $$ to one dollar sign, and an empty match at each of
  // the positions 0, 1 and 2 of "ab" gives "-a-b-".
  const Case cases[] = {
      {R"((--api-key[= ])\S+)", "run --api-key sk-1 --x", "${1}（已隐藏）", "run --api-key （已隐藏） --x"},
      {R"((?<scheme>https?://)[^:@/]+:[^@/]+@)", "https://u:p@h/a http://x:y@z", "${scheme}REDACTED@",
       "https://REDACTED@h/a http://REDACTED@z"},
      {"(a)(b)?", "ab a", "[$2|$1]", "[b|a] [|a]"},
      {"o", "foo", "$$", "f$$"},
      {"x*", "ab", "-", "-a-b-"},
      {"nothing", "keep me", "y", "keep me"},
      {".", "", "y", ""},
  };
  for (const Case& c : cases) {
    auto replaced = compile(c.pattern).replace_all(c.subject, c.replacement);
    ASSERT_TRUE(replaced.has_value()) << c.pattern << ": " << replaced.error();
    EXPECT_EQ(*replaced, c.expected) << c.pattern;
  }
  std::string big(3 * 1024 * 1024, 'a');
  EXPECT_EQ(compile("a").replace_all(big, "bb").value().size(), big.size() * 2);
}

TEST(Regex, FailuresAreValues) {
  EXPECT_FALSE(Regex::compile("(unclosed").has_value());
  EXPECT_FALSE(Regex::compile("\xff").has_value());
  Regex any = compile(".");
  EXPECT_FALSE(any.contains_match("ok\xff").has_value());
  EXPECT_FALSE(any.replace_all("ok\xff", "x").has_value());
  // The pattern has one group, so a reference to group 9 is an error rather than empty text.
  EXPECT_FALSE(compile("(a)").replace_all("a", "$9").has_value());
  // Catastrophic backtracking hits the engine's limit instead of hanging.
  auto runaway = compile("^(a+)+$").contains_match(std::string(40, 'a') + "b");
  EXPECT_FALSE(runaway.has_value());
  // Long subjects do not exhaust the stack.
  std::string long_text(2 * 1024 * 1024, ' ');
  long_text += "x";
  EXPECT_TRUE(compile(R"(^\s+x$)").full_match(long_text).value());
}

}  // namespace
}  // namespace lumivane
