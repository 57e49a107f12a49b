#include "support/json_reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/failed_with.h"

namespace lumivane {

// Readable failure reports (found by gtest through the argument's namespace).
void PrintTo(JsonErrorKind kind, std::ostream* out) { *out << "JsonErrorKind " << static_cast<int>(kind); }
void PrintTo(const JsonError& error, std::ostream* out) {
  PrintTo(error.kind, out);
  *out << " at " << error.offset << ": " << error.detail;
}

namespace {

auto of_kind(JsonErrorKind kind) { return ::testing::Field(&JsonError::kind, kind); }

TEST(JsonReader, KeepsKeyOrderAndValueTypes) {
  auto value = read_json(R"( {"z": 1, "a": [true, null, 1.5, -2, 18446744073709551615], "m": {"k": "v"}} )");
  ASSERT_TRUE(value.has_value()) << value.error().detail;
  ASSERT_EQ(value->size(), 3u);
  EXPECT_EQ(value->begin().key(), "z");
  EXPECT_EQ(std::next(value->begin()).key(), "a");
  EXPECT_TRUE((*value)["a"][3].is_number_integer());
  EXPECT_TRUE((*value)["a"][4].is_number_unsigned());
  EXPECT_TRUE((*value)["a"][2].is_number_float());
  EXPECT_EQ(dump_json(*value).value(), R"({"z":1,"a":[true,null,1.5,-2,18446744073709551615],"m":{"k":"v"}})");
}

TEST(JsonReader, RefusesBomAndDuplicatesUnlessAllowed) {
  const std::string bom = "\xEF\xBB\xBF{}";
  ASSERT_FAILED_WITH(read_json(bom), of_kind(JsonErrorKind::byte_order_mark));
  EXPECT_TRUE(read_json(bom, {.refuse_bom = false}).has_value());

  const std::string twice = R"({"a": 1, "b": 2, "a": 3})";
  auto refused = read_json(twice);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, JsonErrorKind::duplicate_key);
  // Allowed: the last value at the first key's place, as the stock parser.
  auto allowed = read_json(twice, {.refuse_duplicate_keys = false});
  ASSERT_TRUE(allowed.has_value());
  EXPECT_EQ(dump_json(*allowed).value(), R"({"a":3,"b":2})");
  // The same key in sibling objects is no duplicate.
  EXPECT_TRUE(read_json(R"([{"a": 1}, {"a": 2, "b": {"a": 3}}])").has_value());
}

TEST(JsonReader, CapsNestingWithoutRecursing) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(read_json(nested(128)).has_value());
  ASSERT_FAILED_WITH(read_json(nested(129)), of_kind(JsonErrorKind::too_deep));
  EXPECT_TRUE(read_json(nested(3), {.max_depth = 3}).has_value());
  EXPECT_FALSE(read_json(nested(4), {.max_depth = 3}).has_value());
  // A hostile 2 MB of openers, and the same nested through objects.
  ASSERT_FAILED_WITH(read_json(std::string(2 * 1024 * 1024, '[')), of_kind(JsonErrorKind::too_deep));
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  ASSERT_FAILED_WITH(read_json(objects), of_kind(JsonErrorKind::too_deep));
}

TEST(JsonReader, RefusesWhatIsNotOneJsonText) {
  // A NUL byte ends nothing: after the value, before it or inside a string.
  const std::string nul_cases[] = {std::string("123\0abc", 7), std::string("{}\0", 3), std::string("\0{}", 3),
                                   std::string("\"a\0\"", 4), std::string("[1]\n\0", 5)};
  std::vector<std::string> cases = {"", " ", "{", "{} {}", "{}x", "[1,]", "{\"a\":1,}", "'a'", "NaN", "01",
                                    "\"\xff\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "// c\n{}", "\"tab\there\""};
  cases.insert(cases.end(), std::begin(nul_cases), std::end(nul_cases));
  for (const std::string& bad : cases) {
    auto parsed = read_json(bad);
    EXPECT_FALSE(parsed.has_value()) << bad;
    if (!parsed) {
      EXPECT_EQ(parsed.error().kind, JsonErrorKind::syntax) << bad;
    }
  }
}

TEST(JsonReader, ReadsLargeObjectsInOrder) {
  std::string text = "{";
  for (int i = 0; i < 20000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  auto value = read_json(text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->size(), 20000u);
  EXPECT_EQ(std::prev(value->end()).key(), "k19999");
  EXPECT_EQ((*value)["k12345"], 12345);
}

TEST(JsonDump, PrettyFileFormAndInvalidUtf8) {
  Json value = read_json(R"({"env":{"名":"值","n":[1,{}]},"e":[]})").value();
  EXPECT_EQ(dump_json(value, JsonStyle::pretty_file).value(),
            "{\n  \"env\": {\n    \"名\": \"值\",\n    \"n\": [\n      1,\n      {}\n    ]\n  },\n  \"e\": []\n}\n");
  Json bad = Json::object();
  bad["path"] = std::string("/home/\xff.txt");
  EXPECT_FALSE(dump_json(bad).has_value());
  EXPECT_EQ(dump_json_lossy(bad), "{\"path\":\"/home/\xEF\xBF\xBD.txt\"}");
}

}  // namespace
}  // namespace lumivane
