// Our parser against Python's tomllib over a corpus, grammar snippets and
// deterministic mutations of both: same verdict, same values, and every
// accepted text renders back byte for byte. Edited texts are checked the same
// way: tomllib must read them and see exactly the edit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/toml/document.h"
#include "toml_test_util.h"

namespace lumivane::toml {
namespace {

using testing::read_file;
using testing::sorted;
using testing::tagged;

// Small texts at the edges of the grammar: redefined tables, number and date limits, escapes, line
// endings, broken UTF-8. None carries an expected result, since the oracle decides, so a new entry
// needs only its text.
const char* const kSnippets[] = {
    "a = 1\na = 2", "[a]\n[a]", "[a]\nb = 1\n[a.b]", "a.b = 1\n[a]", "[a.b]\n[a]", "[[a]]\n[a]",
    "a = []\n[[a]]", "[a]\n[[a]]", "a = {b = 1}\n[a.c]", "a = {b = 1}\na.c = 2",
    "[a.b.c]\n[a]\nb.d = 1", "[a.b.c]\n[a]\nb.d = 1\n[a.b]", "[a]\nb.c = 1\n[a.b.d]\ne = 1",
    "[fruit]\napple.color = 'red'\n[fruit.apple.texture]\nsmooth = true", "[fruit]\napple.color = 1\n[fruit.apple]",
    "a = \"\\x41\"", "a = \"\\u00\"", "a = \"\\uD800\"", "a = \"\\U00110000\"", "a = \"\\U0001F600\"",
    "a = \"tab\there\"", "a = \"ctrl\x01\"", "# ctrl \x7f", "a = 1 # \x01", "a = 1 # caf\xc3\xa9",
    "a = 01", "a = 1_", "a = _1", "a = 1__0", "a = 0x", "a = 0X1", "a = +0x1", "a = 0x_1", "a = 1.",
    "a = .1", "a = 1e", "a = 1.e5", "a = 1e_5", "a = 1_000.0_1e1_0", "a = -0.0", "a = +0", "a = 00",
    "a = 9223372036854775807", "a = 9223372036854775808", "a = -9223372036854775808",
    "a = -9223372036854775809", "a = 0x7FFFFFFFFFFFFFFF", "a = 0x8000000000000000", "a = 1e400",
    "a = 1e-400", "a = 2021-02-29", "a = 2020-02-29", "a = 0000-01-01", "a = 1900-02-29",
    "a = 1979-05-27T25:00:00", "a = 1979-05-27T07:32", "a = 1979-05-27T07:32:00.",
    "a = 07:32", "a = 1979-05-27 07:32:00Z", "a = 1979-05-27t07:32:00z", "a = 1979-05-27T07:32:00+24:00",
    "a = 1979-05-27T07:32:60", "a = 1979-05-27T07:32:00.1234567Z", "a = 1979-05-27 ", "a = 1979-05-27 x",
    "a = 1979-5-27", "a = 12:00:00Z", "a = 1979-05-27T07:32:00-00:00", "a = [1979-05-27 , 07:00:00]",
    "a = { b = 1, }", "a = { b = 1\n}", "a = [1,,2]", "a = [,]", "a = [1 2]", "a = inf", "a = +nan",
    "a = -inf", "a = infinity", "a = true1", "a = True", "a = tru", "a = \"\"\"\"\"\"\"\"",
    "a = ''''''''", "a = '''''''''", "a = \"\"\"a\"\"\"\"\"\"", "a = \"\"\"a\"\"\"\"\"",
    "a = 1\r", "a = 1\rb = 2", "a = \"\"\"\\\r\n  b\"\"\"", "a = \"\"\"\\   \n  b\"\"\"", "a = \"\"\"\\ x\"\"\"",
    "a = \"\"\"x\ry\"\"\"", "a = '''x\r\ny'''", "\xef\xbb\xbf" "a = 1", "[ a ]\n", "[a . b]\n", "[[ a ]]\n",
    "[ [a]]", "[a]]", "[a", "[]", "[a.]", "a = 1 b = 2", "= 1", "a.= 1", "a. b = 1", "\"a\"\"b\" = 1",
    "a = { a.b = 1, a.c = 2 }", "a = { a.b = 1, a = 2 }", "a = { a = {}, a.b = 1 }", "a = {a=1,b=2}",
    "[\"\"]\n", "a = \"\"\"\n\"\"\"", "key = '''\r\n'''", "x = [\n# c\n]", "x = [ # c\n 1 ]", "x = [1, # c\n]",
    "\xff = 1", "a = \"\xc3\x28\"", "a = \"\xed\xa0\x80\"", "a = \"\xf4\x90\x80\x80\"", "a = \"\xc0\xaf\"",
    "a = \"caf\xc3\xa9\"", "a = '\xe2\x82\xac'", "\"\xe2\x82\xac\" = 1", "a.\"b.c\".d = 1", "'a'.'' = 1",
    "a = 1\n\n\n", "\n\n", "", "#", "a = [[1], [[2]]]", "a = [ {}, { b = [ { c = 1 } ] } ]",
    "[[a.b]]\n[a]\nc = 1", "[[a]]\nb = 1\n[[a]]\nb = 2\n[a.c]\n[[a]]\n[a.c]", "[[a]]\n[[a.b]]\n[a.b.c]",
    "[a]\nb = [ {c = 1} ]\n[[a.b]]", "a = { b = { c = 1 } }\n[a.b.d]", "x.y = 1\nx.z = 2\ny = 3\nx.w = 4",
    "[t]\nx.y = 1\n[t.x.z]", "[t]\nx.y = 1\n[t.x]", "a = \"\\\\ \\\" \\b \\f \\n \\r \\t\"", "a = \"\\e\"",
    "a=1#c", "a\t=\t1", " \t[a] \t# c", "a = 'unterminated", "a = \"unterminated", "a = '''unterminated",
    "a = [1, 2", "a = {", "a = \"\"\"\"\"\"", "a = ''''''", "a = 1.0e+00", "a = 0e0", "a = 0.0e-0",
    "a = -0x1", "a = 0b102", "a = 0o8", "a = 1979-05-27T07:32:00.999999999+01:00", "a = 23:59:59.9",
};

// Fragments that mutate() splices in. An insertion takes the entry as a C string, so "\x00" adds
// nothing there, while an overwrite takes just the first byte and does write a NUL.
const char* const kTokens[] = {
    "\"", "'", "[", "]", "{", "}", "=", ".", ",", "#", "\n", "\r", "\r\n", "\\", "\"\"\"", "'''",
    "1979-05-27T", "0x", "_", "e", "inf", "\xc3\xa9", "\x7f", " ", "\t", "\\u", "[[", "]]", "a.b", "1",
    "-", "+", ":", "T", "Z", "\x00", "\xc3", "true", "\"k\"", "x = 1\n", "[t]\n",
};

// A xorshift generator, kept here so that the sequence does not depend on the standard library.
// Adding or removing a draw shifts the choices that follow it.
struct Rng {
  // Must not start at zero: shifts and xors of zero give zero, and the sequence would stay there.
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Gives 0 to n - 1. An empty range gives 0 without a draw, so callers must check for emptiness
  // before they index.
  size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line break stays with its line, so joining the pieces gives the text back. "a\nb" splits
    // into "a\n" and "b", the last without a break.
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Applies one to three random edits to its own copy: erase, insert, overwrite a byte, move lines,
// or cut off the tail. The result may well be valid TOML, and the oracle settles that.
std::string mutate(std::string text, Rng& rng) {
  int ops = 1 + static_cast<int>(rng.below(3));
  for (int i = 0; i < ops; ++i) {
    // The range includes the end of the text, so insertion can append and erase or resize at that
    // point is still in bounds.
    size_t pos = rng.below(text.size() + 1);
    switch (rng.below(6)) {
      case 0:
        text.erase(pos, 1 + rng.below(8));
        break;
      case 1:
        text.insert(pos, std::string(kTokens[rng.below(std::size(kTokens))]) +
                             (rng.below(2) ? "" : kTokens[rng.below(std::size(kTokens))]));
        break;
      case 2:
        if (!text.empty()) text[rng.below(text.size())] = kTokens[rng.below(std::size(kTokens))][0];
        break;
      case 3:
      // Two of the six draws land here, so line edits are twice as likely as each other kind.
      // Repeating or swapping whole lines often gives duplicate keys and reordered headers that
      // still read as TOML.
      case 4: {
        auto lines = split_lines(text);
        if (lines.empty()) break;
        size_t a = rng.below(lines.size()), b = rng.below(lines.size());
        if (rng.below(2)) {
          lines.insert(lines.begin() + static_cast<long>(b), lines[a]);
        } else {
          std::swap(lines[a], lines[b]);
        }
        text.clear();
        for (const auto& l : lines) text += l;
        break;
      }
      default:
        // Cuts the text at pos, which can leave a string, array or header open.
        text.resize(pos);
    }
  }
  return text;
}

// Hex carries NULs and bytes that are not UTF-8 through a JSON file unchanged.
std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, or bytes from 0x80 up could index the digits with a negative number. 0xe9 gives 14
  // and 9, so "e9".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Runs the oracle over the cases; one verdict per case.
Json run_oracle(const std::vector<std::string>& cases) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("lumivane-toml-oracle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Json input = Json::array();
  for (const auto& c : cases) input.push_back(to_hex(c));
  {
    // The inner block closes the stream, so the whole input is on disk before Python opens it.
    std::ofstream out(dir / "in.json");
    out << input.dump();
  }
  std::string script = std::string(LUMIVANE_SOURCE_DIR) + "/tests/toml/tomllib_oracle.py";
  std::string command = "python3 '" + script + "' '" + (dir / "in.json").string() + "' '" +
                        (dir / "out.json").string() + "'";
  int rc = std::system(command.c_str());
  // A failed run gives a null Json. Callers must test for an array of the right size before they
  // index it.
  Json result = rc == 0 ? Json::parse(read_file((dir / "out.json").string())) : Json();
  // Two calls in one process use the same directory, so clearing it keeps the second from reading
  // the first one's output.
  fs::remove_all(dir);
  return result;
}

// Compares one case with the oracle's verdict; returns the document when
// both accepted it.
std::optional<Document> check(const std::string& text, const Json& verdict, const std::string& label) {
  // The verdict is the string "utf8" or "invalid" for a refusal, or else the tree of tagged
  // values. Each kind of refusal must also give its own fixed message.
  auto doc = Document::parse(text);
  if (verdict == "utf8") {
    EXPECT_FALSE(doc.has_value()) << label;
    // EXPECT goes on after a failure, so error() is read only when there is one.
    if (!doc) {
      EXPECT_EQ(doc.error(), kNotUtf8Message) << label;
    }
    return std::nullopt;
  }
  if (verdict == "invalid") {
    EXPECT_FALSE(doc.has_value()) << label;
    if (!doc) {
      EXPECT_EQ(doc.error(), kNotTomlMessage) << label;
    }
    return std::nullopt;
  }
  EXPECT_TRUE(doc.has_value()) << label;
  if (!doc) return std::nullopt;
  EXPECT_EQ(tagged(doc->root()).dump(), verdict.dump()) << label;
  // Rendering without an edit must return the input exactly, including blanks, comments and line
  // endings.
  EXPECT_EQ(doc->render(), text) << label;
  return std::move(*doc);
}

// The first scalar reachable through tables, as a key path.
std::optional<Path> first_scalar(const Item& table, Path prefix = {}) {
  // Goes depth first in entries() order and finishes one table before trying its next sibling.
  // Arrays are passed over, and nullopt means that no such scalar was found.
  for (const auto& [key, child] : table.entries()) {
    Path path = prefix;
    path.emplace_back(key);
    if (child.kind() == ItemKind::Value && child.type() != ValueType::Array) return path;
    if (child.is_table()) {
      if (auto found = first_scalar(child, path)) return found;
    }
  }
  return std::nullopt;
}

// Lists a table before the tables inside it. A child that is not a table is skipped along with
// whatever it holds, so a table inside an array is not listed.
void collect_tables(const Item& table, const Path& prefix, std::vector<Path>& out) {
  for (const auto& [key, child] : table.entries()) {
    if (!child.is_table()) continue;
    Path path = prefix;
    path.emplace_back(key);
    out.push_back(path);
    collect_tables(child, path, out);
  }
}

// Indexing creates keys that are missing, so assigning to the result can add a new entry: for
// t.zz_t.k, zz_t becomes an object on the way. An empty path gives the tree itself.
Json& at_path(Json& tree, const Path& path) {
  Json* slot = &tree;
  for (const auto& key : path) slot = &(*slot)[key];
  return *slot;
}

// Every value's span and source, in document order.
void collect_spans(const Item& item, std::vector<std::pair<Span, std::string>>& out) {
  // An item without a span adds nothing itself, but its children are still visited.
  if (auto span = item.span()) out.emplace_back(*span, std::string(item.source()));
  for (const auto& [key, child] : item.entries()) collect_spans(child, out);
}

// Labels show the case in hex, so control bytes and broken UTF-8 can be copied from a test log
// without loss.
std::string describe(const std::string& text) { return "case: " + Json(to_hex(text)).dump(); }

// Everything the index tells of an item and its entries, in order.
void describe_index(const Item& item, const Path& path, std::string& out, std::vector<Path>& pending) {
  out += "(" + std::to_string(static_cast<int>(item.kind())) + "," + std::to_string(static_cast<int>(item.type())) +
         "," + std::to_string(static_cast<int>(item.form())) + "," + std::to_string(item.size());
  if (auto span = item.span()) {
    out += "@" + std::to_string(span->begin) + "-" + std::to_string(span->end) + ":" + std::string(item.source());
  }
  // A parent is recorded before its children, which lets the caller insert the tables again in
  // this order.
  if (item.form() == TableForm::Pending) pending.push_back(path);
  if (item.form() == TableForm::Inline && item.size() > 0) {
    // insert_table writes "{}" there; such a table only comes from a
    // removal that re-read the text.
    for (const auto& [key, child] : item.entries()) {
      // The marker travels in the output string, where expect_same_as_fresh searches for it.
      if (child.form() == TableForm::Pending) out += "<pending in inline>";
    }
  }
  for (const auto& [key, child] : item.entries()) {
    out += " " + std::string(key);
    Path below = path;
    // Entries of arrays have no key that a Path could name, so the path stays at the array.
    if (item.kind() != ItemKind::ArrayOfTables && item.type() != ValueType::Array) below.emplace_back(key);
    describe_index(child, below, out, pending);
  }
  out += ")";
}

// An edited document must be what a fresh read of its text gives (with its
// tables that have no text yet), and edit on exactly like one.
void expect_same_as_fresh(Document edited, const Path& table, const std::string& label) {
  // The document came by value because the follow-up edits below change it, while the caller still
  // needs its own.
  std::string ours;
  std::vector<Path> pending;
  describe_index(edited.root(), {}, ours, pending);
  // The insert_table calls below could not rebuild such a state in the fresh document, so the
  // comparison ends here.
  if (ours.find("<pending in inline>") != std::string::npos) return;
  auto parsed = Document::parse(edited.render());
  ASSERT_TRUE(parsed.has_value()) << label;
  Document fresh = std::move(*parsed);
  // Pending tables leave no trace in the rendered text, so the fresh document has to be given them
  // again.
  for (const Path& path : pending) fresh.insert_table(path);
  std::string theirs;
  std::vector<Path> unused;
  describe_index(fresh.root(), {}, theirs, unused);
  EXPECT_EQ(ours, theirs) << label;
  // The same edits run on both documents. Their results are dropped because only the final texts
  // count: a difference the index description missed can still show up as a different place or
  // layout.
  auto follow = [&](Document& doc) {
    Path key = table;
    key.push_back("zz_follow");
    (void)doc.set(key, Scalar::string("f"));
    // Read after the set, so in a table that was empty the entry removed is zz_follow itself.
    auto entries = doc.find(table).entries();
    if (!entries.empty()) {
      Path first = table;
      first.emplace_back(entries.front().first);
      (void)doc.remove(first);
    }
    (void)doc.set({"zz_root"}, Scalar::boolean(true));
  };
  follow(edited);
  follow(fresh);
  EXPECT_EQ(edited.render(), fresh.render()) << label;
}

// Asks the oracle twice, first about all cases and then about all edited texts, so Python starts
// twice and not once per text. In between, each accepted case is edited on fresh copies. The lists
// edited and expected grow in pairs, and their indexes must stay in step.
TEST(TomlDifferential, AgreesWithTomllibOnCorpusSnippetsAndMutations) {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(testing::corpus_dir())) {
    seeds.push_back(read_file(entry.path().string()));
  }
  // Directory order is unspecified. Sorting gives each text the same random draws on every
  // machine.
  std::sort(seeds.begin(), seeds.end());
  ASSERT_GE(seeds.size(), 4u);
  std::vector<std::string> cases = seeds;
  for (const char* s : kSnippets) cases.emplace_back(s);
  // The length is explicit because a plain C string would end at the NUL and lose the closing
  // quote.
  cases.emplace_back(std::string("a = \"nul\0\"", 10));
  // Every byte inside each kind of one-line string and inside a bare key,
  // where the scanners classify bytes through tables.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    cases.push_back("a = \"x" + byte + "y\"");
    cases.push_back("a = 'x" + byte + "y'");
    cases.push_back("x" + byte + "y = 1");
  }
  // The fixed seed makes a failing case come back on the next run.
  Rng rng{0x5eed1234abcdULL};
  // Taken before the loop, which appends to the same vector: mutants are not mutated again, and
  // the loop ends.
  size_t base = cases.size();
  for (size_t i = 0; i < base; ++i) {
    // The seeds are the first entries of cases, so the index tells them apart. Each corpus file
    // gets 500 mutants, each shorter text 6.
    int count = i < seeds.size() ? 500 : 6;
    for (int k = 0; k < count; ++k) cases.push_back(mutate(cases[i], rng));
  }

  Json verdicts = run_oracle(cases);
  ASSERT_TRUE(verdicts.is_array() && verdicts.size() == cases.size()) << "python3 tomllib oracle failed";

  size_t accepted = 0;
  std::vector<std::string> edited;
  Json expected = Json::array();
  for (size_t i = 0; i < cases.size(); ++i) {
    // Empty for a refused text and also after a wrong verdict, so edits start only from texts that
    // both sides accept.
    auto doc = check(cases[i], verdicts[i], describe(cases[i]));
    if (!doc) continue;
    ++accepted;
    // A new root key, and the removal of the last root entry: the oracle
    // must read exactly that change.
    Json tree = tagged(doc->root());
    Document added = *doc;
    // The value holds a quote and a line break, so it cannot be written without escaping.
    if (added.set({"zz_new"}, Scalar::string("v\"\n")).has_value()) {
      Json want = tree;
      want["zz_new"] = {{"type", "string"}, {"value", "v\"\n"}};
      edited.push_back(added.render());
      expected.push_back(sorted(want));
    } else {
      ADD_FAILURE() << "set failed: " << describe(cases[i]);
    }
    if (auto path = first_scalar(doc->root())) {
      Document replaced = *doc;
      if (replaced.set(*path, Scalar::integer(42)).has_value()) {
        // The in-place index must match a fresh parse of the new text.
        auto fresh = Document::parse(replaced.render());
        ASSERT_TRUE(fresh.has_value()) << describe(cases[i]);
        // Replacing a value by 42 usually changes its length, so the spans behind it must move by
        // the difference. Comparing them with a fresh parse shows one that did not.
        std::vector<std::pair<Span, std::string>> ours, theirs;
        collect_spans(replaced.root(), ours);
        collect_spans(fresh->root(), theirs);
        EXPECT_EQ(ours, theirs) << describe(cases[i]);
        Json want = tree;
        Json* slot = &want;
        for (const auto& key : *path) slot = &(*slot)[key];
        *slot = {{"type", "integer"}, {"value", "42"}};
        edited.push_back(replaced.render());
        expected.push_back(sorted(want));
      } else {
        ADD_FAILURE() << "replace failed: " << describe(cases[i]);
      }
    }
    // Edits inside a few tables of every kind.
    std::vector<Path> tables;
    collect_tables(doc->root(), {}, tables);
    // Picks up to three tables, possibly the same one twice, since trying each would multiply the
    // work on large files.
    for (int k = 0; k < 3 && !tables.empty(); ++k) {
      const Path& table = tables[rng.below(tables.size())];
      Path key = table;
      key.push_back("zz_k");
      Document appended = *doc;
      if (appended.set(key, Scalar::integer(7)).has_value()) {
        expect_same_as_fresh(appended, table, describe(cases[i]));
        Json want = tree;
        at_path(want, key) = {{"type", "integer"}, {"value", "7"}};
        edited.push_back(appended.render());
        expected.push_back(sorted(want));
      } else {
        ADD_FAILURE() << "append failed: " << describe(cases[i]);
      }
      // Several new keys at once: the same text and index as one set() after
      // another.
      const std::vector<std::pair<std::string, Scalar>> several = {
          {"zz_a", Scalar::integer(1)}, {"zz b", Scalar::string("two")}, {"zz_c", Scalar::boolean(true)}};
      Document together = *doc;
      Document one_by_one = *doc;
      // These texts are not sent to the oracle. They are held against the result of single set()
      // calls and a fresh read instead.
      if (together.set_all(table, several).has_value()) {
        for (const auto& [name, value] : several) {
          Path each = table;
          each.push_back(name);
          EXPECT_TRUE(one_by_one.set(each, value).has_value()) << describe(cases[i]);
        }
        EXPECT_EQ(together.render(), one_by_one.render()) << describe(cases[i]);
        expect_same_as_fresh(together, table, describe(cases[i]));
      } else {
        ADD_FAILURE() << "set_all failed: " << describe(cases[i]);
      }
      Path sub = table;
      sub.push_back("zz_t");
      Document created = *doc;
      Path leaf = sub;
      leaf.push_back("k");
      // The key inside is needed: a new table alone may have no text, and the oracle would see no
      // change.
      if (created.insert_table(sub).has_value() && created.set(leaf, Scalar::integer(7)).has_value()) {
        expect_same_as_fresh(created, table, describe(cases[i]));
        Json want = tree;
        at_path(want, leaf) = {{"type", "integer"}, {"value", "7"}};
        edited.push_back(created.render());
        expected.push_back(sorted(want));
      } else {
        ADD_FAILURE() << "table creation failed: " << describe(cases[i]);
      }
      // The table replaced by a value, and a new inline table in it.
      Document flattened = *doc;
      if (flattened.set(table, Scalar::integer(5)).has_value()) {
        // The follow-up edits run at the root, since the path now names an integer and can take no
        // keys.
        expect_same_as_fresh(flattened, {}, describe(cases[i]));
        Json want = tree;
        at_path(want, table) = {{"type", "integer"}, {"value", "5"}};
        edited.push_back(flattened.render());
        expected.push_back(sorted(want));
      } else {
        ADD_FAILURE() << "table replacement failed: " << describe(cases[i]);
      }
      Document braced = *doc;
      // Gives the same tree shape as the edit before, but written with braces.
      if (braced.insert_table(sub, TableStyle::Inline).has_value() && braced.set(leaf, Scalar::integer(8)).has_value()) {
        expect_same_as_fresh(braced, table, describe(cases[i]));
        Json want = tree;
        at_path(want, leaf) = {{"type", "integer"}, {"value", "8"}};
        edited.push_back(braced.render());
        expected.push_back(sorted(want));
      } else {
        ADD_FAILURE() << "inline table creation failed: " << describe(cases[i]);
      }
      auto members = doc->find(table).entries();
      if (!members.empty()) {
        Path gone = table;
        gone.emplace_back(members[rng.below(members.size())].first);
        Document removed = *doc;
        if (removed.remove(gone).has_value()) {
          // The table stays even when its last text went with the key.
          EXPECT_TRUE(removed.find(table).is_table()) << describe(cases[i]);
          EXPECT_FALSE(removed.find(gone)) << describe(cases[i]);
          expect_same_as_fresh(removed, table, describe(cases[i]));
          edited.push_back(removed.render());
          // The expectation comes from the edited document itself. Erasing the key from the old
          // tree would leave an empty table there, though the text may no longer mention it.
          expected.push_back(sorted(tagged(removed.root())));
        } else {
          ADD_FAILURE() << "remove failed: " << describe(cases[i]);
        }
      }
    }
    // The last root entry may be a table, and then its removal has to take everything below it,
    // wherever that stands in the text.
    auto entries = doc->root().entries();
    if (!entries.empty()) {
      std::string key(entries.back().first);
      Document removed = *doc;
      if (removed.remove({key}).has_value()) {
        expect_same_as_fresh(removed, {}, describe(cases[i]));
        Json want = tree;
        want.erase(key);
        edited.push_back(removed.render());
        expected.push_back(sorted(want));
      } else {
        ADD_FAILURE() << "remove failed: " << describe(cases[i]);
      }
    }
  }
  std::printf("cases %zu accepted %zu edited %zu\n", cases.size(), accepted, edited.size());
  // Both outcomes must occur: over a tenth of the cases accepted and at least one refused.
  // Otherwise one side of check() would go untested.
  EXPECT_GT(accepted, cases.size() / 10);
  EXPECT_LT(accepted, cases.size());

  Json edited_verdicts = run_oracle(edited);
  ASSERT_TRUE(edited_verdicts.is_array() && edited_verdicts.size() == edited.size());
  for (size_t i = 0; i < edited.size(); ++i) {
    // The expected trees were passed through sorted() when stored, so the place where an edit put
    // a key does not count here, only its value.
    EXPECT_EQ(sorted(edited_verdicts[i]).dump(), expected[i].dump()) << describe(edited[i]);
  }
}

}  // namespace
}  // namespace lumivane::toml
