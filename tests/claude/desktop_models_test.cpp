// Which model names the Claude desktop app takes directly, the entry each
// becomes, and the one order of the list.
#include "claude/desktop_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumivane {
namespace {

// Runs model names through the entry builder, the filter and the sorter, and compares the results
// with literal JSON text and name lists. One table feeds each name to both the builder and the
// yes/no check, so the two must agree. The ordering test wraps bare names as JSON entries, sorts
// them and reads them back through the collector, which has its own test at the end.
constexpr char kBadModel[] = "请选择有效的模型。";

TEST(DesktopModelEntry, EachNameGivesItsEntryOrMessage) {
  // The prefix has 14 bytes, so 186 digits make exactly 200, which is accepted. The [1m] mark
  // comes off before the length counts: 204 bytes with it pass, 201 without it fail.
  const std::string long_name = "claude-opus-4-" + std::string(186, '1');  // 200 bytes
  ASSERT_EQ(long_name.size(), 200u);
  struct Case {
    std::string name;
    std::string expected;  // the entry's JSON, or "!" + message
  };
  const std::string family = std::string("!") + std::string(kNotClaudeDesktopModelMessage);
  const std::string bad = std::string("!") + kBadModel;
  // A malformed name gets kBadModel; a well-formed one outside the accepted families or version
  // pattern gets the family message. Only one mark comes off, so a doubled one is refused and a
  // lone "[1m]" leaves no name.
  const Case cases[] = {
      {"claude-sonnet-4-6", R"({"name":"claude-sonnet-4-6"})"},
      {"claude-sonnet-4-6[1m]", R"({"name":"claude-sonnet-4-6","supports1m":true})"},
      {"claude-sonnet-4-6[1M]", R"({"name":"claude-sonnet-4-6","supports1m":true})"},
      {"anthropic/claude-opus-4-1", R"({"name":"anthropic/claude-opus-4-1"})"},
      {"claude-sonnet-4", R"({"name":"claude-sonnet-4"})"},
      {"claude-fable-1", R"({"name":"claude-fable-1"})"},
      {"claude-mythos-2", R"({"name":"claude-mythos-2"})"},
      {long_name + "[1m]", R"({"name":")" + long_name + R"(","supports1m":true})"},
      {long_name + "1", bad},
      {"claude-sonnet-4-6[1m][1m]", bad},
      {"[1m]", bad},
      {"", bad},
      {"-claude-opus-4", bad},
      {"anthropic/gpt-4o", family},
      {"anthropic", family},
      {"anthropicclaude-opus-4", family},
      {"claude-sonnet-latest", family},
      {"claude-3-5-sonnet", family},
      {"Claude-sonnet-4", family},
      {"claude-sonnet-", family},
      {"claude-sonnet-v4", family},
      {"claude-instant-1", family},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = build_desktop_model_entry(c.name);
    if (c.expected.starts_with("!")) {
      ASSERT_FALSE(entry.has_value());
      EXPECT_EQ(entry.error(), c.expected.substr(1));
      EXPECT_FALSE(is_claude_desktop_model_name(c.name));
    } else {
      ASSERT_TRUE(entry.has_value()) << entry.error();
      EXPECT_EQ(entry->dump(), c.expected);
      EXPECT_TRUE(is_claude_desktop_model_name(c.name));
    }
  }
}

TEST(DesktopModelEntry, FilterKeepsAcceptedNamesAsGiven) {
  // The caller's strings come back, not the names inside built entries, so the [1m] mark and the
  // input order survive.
  EXPECT_EQ(filter_desktop_model_names({"gpt-5", "claude-opus-4[1m]", "claude-sonnet-latest", "claude-haiku-4-5"}),
            (std::vector<std::string>{"claude-opus-4[1m]", "claude-haiku-4-5"}));
}

std::vector<std::string> sorted(const std::vector<std::string>& names) {
  std::vector<Json> entries;
  for (const std::string& name : names) entries.push_back(Json{{"name", name}});
  sort_desktop_models(entries);
  Json list = Json::array();
  for (Json& entry : entries) list.push_back(std::move(entry));
  return collect_model_names(list);
}

TEST(DesktopModelOrder, FamilyThenHigherVersionsThenName) {
  // When one version list begins another, the longer goes first: 4-1-250, 4-1, 4. "beta" adds no
  // number, so {4, 5} follows {4, 5, 929}. The sonnet 4-6 names tie on {4, 6}, and their text
  // decides.
  const std::vector<std::string> expected = {
      "claude-fable-1",      "claude-opus-4-1-250",         "claude-opus-4-1",
      "claude-opus-4",       "anthropic/claude-sonnet-4-6", "claude-sonnet-4-6",
      "claude-sonnet-4-5-929", "claude-sonnet-4-5-beta",    "claude-haiku-4-5",
      "claude-mythos-1",     "claude-instant-1",
  };
  std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
  // Swaps haiku-4-5 with opus-4, so merely reversing the input cannot pass.
  std::swap(shuffled[2], shuffled[7]);
  EXPECT_EQ(sorted(shuffled), expected);

  // "+5" counts as 5; eleven nines and "4o" are skipped.
  ModelSortKey key = build_model_sort_key(Json{{"name", "claude-opus-+5-99999999999-4o-7"}});
  EXPECT_EQ(key.family_rank, 1);
  EXPECT_EQ(key.versions, (std::vector<std::uint32_t>{5, 7}));
  EXPECT_EQ(build_model_sort_key(Json{{"name", 3}}).family_rank, 5);
  // The largest 32-bit value is kept; one more is dropped, neither wrapped to 0 nor clamped.
  EXPECT_EQ(build_model_sort_key(Json{{"name", "claude-opus-4294967295"}}).versions,
            (std::vector<std::uint32_t>{4294967295u}));
  EXPECT_TRUE(build_model_sort_key(Json{{"name", "claude-opus-4294967296"}}).versions.empty());
}

TEST(DesktopModelOrder, CollectSkipsItemsWithoutATextName) {
  const Json models = Json::parse(R"([{"name":"a"},"b",{"name":2},{},{"name":"c","x":1}])");
  EXPECT_EQ(collect_model_names(models), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(collect_model_names(Json::object()).empty());
}

}  // namespace
}  // namespace lumivane
