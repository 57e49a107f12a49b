// Parsing, byte-exact rendering and every way of reading a document.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/toml/document.h"
#include "support/toml/to_json.h"
#include "toml_test_util.h"

namespace lumivane::toml {
namespace {

// Feeds TOML text to Document::parse and checks three results: which texts are accepted, what
// lookups return, and that render() gives back the exact input bytes. Tests that expect a refusal
// call Document::parse directly and look at its result, while those that need a document to query
// go through parse_ok. That helper records a failure quoting the text and then hands back an empty
// Document, so the caller's later checks still run, against a document with no keys.
Document parse_ok(std::string_view text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? std::move(*doc) : Document();
}

TEST(TomlRead, CorpusRendersByteForByte) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(testing::corpus_dir())) {
    std::string text = testing::read_file(entry.path().string());
    auto doc = Document::parse(text);
    ASSERT_TRUE(doc.has_value()) << entry.path();
    EXPECT_EQ(doc->render(), text) << entry.path();
    ++files;
  }
  // A corpus directory that had lost its files would let the loop pass without checking anything,
  // so at least four must have been read.
  EXPECT_GE(files, 4);
}

TEST(TomlRead, ErrorsAreTheTwoMessages) {
  struct Case {
    std::string text;
    std::string_view message;
  };
  const Case cases[] = {
      {"a = \"\xff\"", kNotUtf8Message},
      {"a = \"\xed\xa0\x80\"", kNotUtf8Message},  // encoded surrogate
      {"a = 1\na = 2", kNotTomlMessage},           // duplicate key
      {"[a]\n[a]", kNotTomlMessage},               // table redefined
      {"a.b = 1\n[a]", kNotTomlMessage},           // dotted table then header
      {"[a]\nb.c = 1\n[a.b]", kNotTomlMessage},
      {"[[a]]\n[a]", kNotTomlMessage},             // array of tables as table
      {"a = []\n[[a]]", kNotTomlMessage},          // static array extended
      {"a = { b = 1 }\na.c = 2", kNotTomlMessage},  // inline table extended
      {"a = \"\\q\"", kNotTomlMessage},            // bad escape
      {"a = \"\x01\"", kNotTomlMessage},            // control character
      {"a = 1 # \x7f", kNotTomlMessage},
      {"a = 1979-02-29", kNotTomlMessage},         // not a leap year
      {"a = 9223372036854775808", kNotTomlMessage},  // beyond 64 bits
      {"a = { b = 1, }", kNotTomlMessage},          // trailing comma in inline table
      {"a = 1\rb = 2", kNotTomlMessage},            // lone carriage return
      {"a = " + std::string(101, '[') + std::string(101, ']'), kNotTomlMessage},  // too deep
      {std::string(200, 'a').insert(0, "x") + " = 1", ""},                           // long bare key is fine
  };
  for (const Case& c : cases) {
    auto doc = Document::parse(c.text);
    // An empty message marks a row that must parse, such as the 201-character bare key at the end
    // of the table.
    if (c.message.empty()) {
      EXPECT_TRUE(doc.has_value()) << c.text;
    } else {
      ASSERT_FALSE(doc.has_value()) << c.text;
      EXPECT_EQ(doc.error(), c.message) << c.text;
    }
  }
}

// Comments and strings are skipped eight bytes at a time: whatever ends
// them or makes them invalid must be seen at every position in a word.
TEST(TomlRead, CommentAndStringEndsAtEveryOffset) {
  // Eighteen positions are more than two eight-byte words, so each offset within a word comes up
  // at least twice: offset 1 at positions 1, 9 and 17, offset 7 at 7 and 15.
  for (std::size_t at = 0; at < 18; ++at) {
    const std::string before(at, 'x');
    const std::string after(17 - at, 'y');
    // In the rows that put a bare quote in the middle, the string ends there and the leftover text
    // makes the line invalid. That holds even at position 17, where no y is left, because the last
    // quote remains.
    struct Case {
      std::string text;
      std::optional<std::string> value;  // nullopt: refused
    } cases[] = {
        {"a = \"" + before + "\"" + after + "\"", std::nullopt},
        {"a = \"" + before + "\\\"" + after + "\"", before + "\"" + after},
        {"a = \"" + before + "\t" + after + "\"", before + "\t" + after},
        {"a = \"" + before + "\x01" + after + "\"", std::nullopt},
        {"a = \"" + before + "\x7f" + after + "\"", std::nullopt},
        {"a = \"" + before + "\"", before},
        {"a = '" + before + "'" + after + "'", std::nullopt},
        {"a = '" + before + "\x1f" + after + "'", std::nullopt},
        {"a = '" + before + "\\" + after + "'", before + "\\" + after},
        {"a = 'x' #" + before + "\x7f" + after, std::nullopt},
        {"a = 'x' #" + before + "\r" + after, std::nullopt},
        {"a = 'x' #" + before + "\n" + "b = '" + after + "'", "x"},
        {"a = 'x' #" + before + "\t\xc3\xa9" + after, "x"},
    };
    for (const Case& c : cases) {
      auto doc = Document::parse(c.text);
      if (!c.value) {
        EXPECT_FALSE(doc.has_value()) << ::testing::PrintToString(c.text);
        continue;
      }
      ASSERT_TRUE(doc.has_value()) << ::testing::PrintToString(c.text);
      EXPECT_EQ(doc->get_string({"a"}), c.value) << ::testing::PrintToString(c.text);
      EXPECT_EQ(doc->render(), c.text);
    }
  }
}

TEST(TomlRead, HostileNestingIsRefusedWithoutRecursion) {
  // 2 MB of brackets and of dotted key parts: refused, not a stack overflow.
  std::string arrays = "a = " + std::string(1 << 20, '[') + std::string(1 << 20, ']');
  // The brackets balance, so depth is the only thing wrong with this text. ErrorsAreTheTwoMessages
  // refuses 101 levels in the same way, and the last check of this test accepts 99.
  EXPECT_FALSE(Document::parse(arrays).has_value());
  std::string inline_tables = "a = ";
  // Nothing closes these tables, so the text is invalid at any depth; what counts is that the
  // parser returns an error after 200000 openings instead of using up the stack.
  for (int i = 0; i < 200000; ++i) inline_tables += "{b=";
  EXPECT_FALSE(Document::parse(inline_tables).has_value());
  std::string dotted = "a";
  for (int i = 0; i < 300000; ++i) dotted += ".a";
  EXPECT_FALSE(Document::parse(dotted + " = 1").has_value());
  EXPECT_FALSE(Document::parse("[" + dotted + "]").has_value());
  // 99 levels below a key are allowed.
  EXPECT_TRUE(Document::parse("a = " + std::string(99, '[') + std::string(99, ']')).has_value());
}

TEST(TomlRead, LookupThroughEveryKindOfTable) {
  Document doc = parse_ok(
      "top = 1\n"
      "dotted.inner.x = \"d\"\n"
      "inl = { a = { b = true }, \"q.k\" = 2 }\n"
      "[implicit.child]\n"
      "y = 3\n"
      "[[list]]\n"
      "n = 1\n"
      "[[list]]\n"
      "n = 2\n");
  EXPECT_EQ(doc.find({"top"}).as_integer(), 1);
  EXPECT_EQ(doc.get_string({"dotted", "inner", "x"}), "d");
  EXPECT_EQ(doc.find({"dotted"}).form(), TableForm::Dotted);
  EXPECT_EQ(doc.find({"inl", "a", "b"}).as_bool(), true);
  // The quoted key is one path part although it holds a dot; find takes parts that are already
  // split.
  EXPECT_EQ(doc.find({"inl", "q.k"}).as_integer(), 2);
  EXPECT_EQ(doc.find({"inl"}).kind(), ItemKind::InlineTable);
  EXPECT_TRUE(doc.find({"inl"}).is_table());
  // Only [implicit.child] names this table, so it is Implicit, while the child that the header
  // opens is Header.
  EXPECT_EQ(doc.find({"implicit"}).form(), TableForm::Implicit);
  EXPECT_EQ(doc.find({"implicit", "child", "y"}).as_integer(), 3);
  EXPECT_EQ(doc.find({"implicit", "child"}).form(), TableForm::Header);
  EXPECT_EQ(doc.find({"list"}).kind(), ItemKind::ArrayOfTables);
  EXPECT_EQ(doc.find({"list"}).size(), 2u);
  EXPECT_EQ(doc.find({"list"}).at(1).get("n").as_integer(), 2);
  // Through an array of tables, a value, or a missing key: none.
  EXPECT_FALSE(doc.find({"list", "n"}));
  EXPECT_FALSE(doc.find({"top", "x"}));
  EXPECT_FALSE(doc.find({"missing", "x"}));
  EXPECT_EQ(doc.find({}).kind(), ItemKind::Table);
  // Typed reads give none for other types; the bool read has a default.
  EXPECT_EQ(doc.find({"top"}).as_string(), std::nullopt);
  EXPECT_EQ(doc.get_string({"top"}), std::nullopt);
  // top holds an integer, so the default comes back: a wrong type counts the same as a missing
  // key.
  EXPECT_TRUE(doc.get_bool({"top"}, true));
  EXPECT_FALSE(doc.get_bool({"nothing"}, false));
  EXPECT_EQ(doc.find({"top"}).as_float(), std::nullopt);
}

TEST(TomlRead, DecodedValuesAndSpans) {
  std::string text =
      "s = \"a\\tb\\u00e9\" # note\n"
      "l = 'C:\\x'\n"
      "m = \"\"\"\r\nline\r\n  \\\r\n  joined\"\"\"\n"
      "\"k\\u0041\" = 1\n"
      "f = 6.5e-1\n"
      "h = 0xff\n"
      "t = 1979-05-27T07:32:00.5-07:30\n"
      "arr = [ 1, \"x\" ]\n";
  Document doc = parse_ok(text);
  EXPECT_EQ(doc.get_string({"s"}), "a\tb\xc3\xa9");
  EXPECT_EQ(doc.get_string({"l"}), "C:\\x");
  // The line break right after the opening quotes is dropped and the next CRLF becomes a single
  // newline. The backslash at the line end swallows the break and the indentation after it, while
  // the two blanks before it stay and end up in front of "joined".
  EXPECT_EQ(doc.get_string({"m"}), "line\n  joined");
  EXPECT_EQ(doc.find({"kA"}).as_integer(), 1);
  EXPECT_DOUBLE_EQ(*doc.find({"f"}).as_float(), 0.65);
  EXPECT_EQ(doc.find({"h"}).as_integer(), 255);
  DateTime dt = *doc.find({"t"}).as_datetime();
  EXPECT_EQ(dt.year, 1979);
  EXPECT_EQ(dt.nanosecond, 500000000);
  // The offset -07:30 is held as signed minutes: -(7 * 60 + 30) = -450.
  EXPECT_EQ(dt.offset_minutes, -450);
  EXPECT_EQ(doc.find({"t"}).type(), ValueType::OffsetDateTime);

  // Spans cover the value alone: no blanks, no comment.
  auto span = *doc.find({"s"}).span();
  EXPECT_EQ(text.substr(span.begin, span.end - span.begin), "\"a\\tb\\u00e9\"");
  auto arr = doc.find({"arr"});
  EXPECT_EQ(arr.source(), "[ 1, \"x\" ]");
  // An element's span also counts from the start of the document, not of the array, so it cuts the
  // same text.
  auto second = *arr.at(1).span();
  EXPECT_EQ(text.substr(second.begin, second.end - second.begin), "\"x\"");
  EXPECT_FALSE(doc.root().span().has_value());
}

TEST(TomlRead, EntriesKeepDocumentOrderAndJsonFollowsIt) {
  Document doc = parse_ok(
      "z = 1\n"
      "a.y = 2\n"
      "m = [1.5, 1979-05-27, { k = \"v\" }]\n"
      "[b.c]\n"
      "d = true\n"
      "[b]\n"
      "e = 'x'\n"
      "[[t]]\n"
      "[[t]]\n"
      "u = 1\n");
  std::vector<std::string> keys;
  for (const auto& [k, item] : doc.root().entries()) keys.emplace_back(k);
  // b stands where [b.c] first brought it in; the later [b] header adds e to the same table and
  // neither moves it nor lists it twice.
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "b", "t"}));
  EXPECT_EQ(to_json(doc).dump(),
            R"({"z":1,"a":{"y":2},"m":[1.5,"1979-05-27",{"k":"v"}],"b":{"c":{"d":true},"e":"x"},)"
            R"("t":[{},{"u":1}]})");
}

TEST(TomlRead, EmptyDocument) {
  Document empty;
  EXPECT_EQ(empty.render(), "");
  EXPECT_EQ(empty.root().size(), 0u);
  EXPECT_EQ(to_json(empty).dump(), "{}");
  EXPECT_TRUE(Document::parse("").has_value());
}

}  // namespace
}  // namespace lumivane::toml
