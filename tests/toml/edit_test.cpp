// Edits in place: the exact bytes each edit writes, and that nothing else moves.
#include <gtest/gtest.h>

#include <functional>

#include "support/toml/document.h"
#include "support/toml/to_json.h"

namespace lumivane::toml {
namespace {

// On a parse failure this records the error and returns an empty document, so the caller can go on
// without reading a missing value.
Document parse_ok(std::string_view text) {
  auto doc = Document::parse(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? std::move(*doc) : Document();
}

// ASSERT returns from this helper only. After a refused edit the case continues, and its
// comparison of the text still runs.
void ok(Status s) { ASSERT_TRUE(s.has_value()) << s.error(); }

// One row of the table below: the edit runs on the parsed input, and the result must equal
// expected byte for byte.
struct EditCase {
  const char* name;
  std::string input;
  std::function<void(Document&)> edit;
  std::string expected;
};

TEST(TomlEdit, WritesExpectedBytes) {
  const EditCase cases[] = {
      {"scalar replaced in place keeps comments and layout",
       "# relay\n[model_providers.custom]\n# the address\nbase_url   =  \"https://old\"  # keep me\nname = 'x'\n",
       [](Document& d) { ok(d.set({"model_providers", "custom", "base_url"}, Scalar::string("https://new"))); },
       "# relay\n[model_providers.custom]\n# the address\nbase_url   =  \"https://new\"  # keep me\nname = 'x'\n"},
      {"value of another type replaced in place",
       "a = [1, 2] # list\nb = { c = 1 }\n",
       [](Document& d) {
         // Only the bytes of the value change, even from an array or inline table to a scalar. The
         // comment behind the array stays where it was.
         ok(d.set({"a"}, Scalar::integer(-3)));
         ok(d.set({"b"}, Scalar::boolean(false)));
       },
       "a = -3 # list\nb = false\n"},
      {"root key goes before the first header, never at the end",
       "model = \"m\"\n\n[profiles.x]\nmodel = \"o\"\n",
       [](Document& d) { ok(d.set({"model_provider"}, Scalar::string("custom"))); },
       "model = \"m\"\nmodel_provider = \"custom\"\n\n[profiles.x]\nmodel = \"o\"\n"},
      {"root without keys: before the header and the comments above it",
       "# about x\n[x]\ny = 1\n",
       [](Document& d) { ok(d.set({"k"}, Scalar::integer(1))); },
       "k = 1\n\n# about x\n[x]\ny = 1\n"},
      {"header table key goes after its last key, before blank lines and the next header",
       "[a]\nx = 1\n\n# b's comment\n[b]\n",
       [](Document& d) { ok(d.set({"a", "y"}, Scalar::integer(2))); },
       "[a]\nx = 1\ny = 2\n\n# b's comment\n[b]\n"},
      {"empty header table: right after the header line",
       "[a]\n[b]\n",
       [](Document& d) { ok(d.set({"a", "y"}, Scalar::integer(2))); },
       "[a]\ny = 2\n[b]\n"},
      {"dotted table gets a dotted line with the indentation of its last key",
       "[t]\n  features.fast_mode = true\n  other = 1\n",
       [](Document& d) { ok(d.set({"t", "features", "api_key_model_discovery"}, Scalar::boolean(true))); },
       "[t]\n  features.fast_mode = true\n  features.api_key_model_discovery = true\n  other = 1\n"},
      {"inline table key goes inside the braces",
       "env = { A = \"1\" } # env\nempty = {}\nspaced = {   }\n",
       [](Document& d) {
         // Three starting points: a filled table gets a comma first, while an empty one and one
         // holding only blanks both end up with one space inside each brace.
         ok(d.set({"env", "B"}, Scalar::string("2")));
         ok(d.set({"empty", "x-y"}, Scalar::string("z")));
         ok(d.set({"spaced", "a b"}, Scalar::integer(1)));
       },
       "env = { A = \"1\", B = \"2\" } # env\nempty = { x-y = \"z\" }\nspaced = { \"a b\" = 1 }\n"},
      {"table implied by a deeper header gets its own header before it",
       "top = 1\n\n# custom relay\n[model_providers.custom]\nname = \"r\"\n",
       [](Document& d) { ok(d.set({"model_providers", "note"}, Scalar::string("n"))); },
       "top = 1\n\n[model_providers]\nnote = \"n\"\n\n# custom relay\n[model_providers.custom]\nname = \"r\"\n"},
      {"new tables write a header for the leaf only, after the parent's sections",
       "[model_providers.other]\nname = \"o\"\n\n[mcp_servers.x]\ncommand = \"c\"\n",
       [](Document& d) {
         // insert_table alone writes nothing here. The header appears with the first key, set off
         // by a blank line, and model_providers gets no header since it holds no key of its own.
         ok(d.insert_table({"model_providers", "custom"}));
         ok(d.set({"model_providers", "custom", "base_url"}, Scalar::string("https://r")));
       },
       "[model_providers.other]\nname = \"o\"\n\n[model_providers.custom]\nbase_url = \"https://r\"\n\n"
       "[mcp_servers.x]\ncommand = \"c\"\n"},
      {"a table created under a dotted table is written as dotted lines",
       "a.b = 1\nc = 2\n",
       [](Document& d) {
         // The new table takes the notation of its parent, which exists only as dotted keys, so no
         // header is written.
         ok(d.insert_table({"a", "n"}));
         ok(d.set({"a", "n", "k"}, Scalar::integer(3)));
       },
       "a.b = 1\na.n.k = 3\nc = 2\n"},
      {"a table created in an inline table is inline",
       "h = { a = 1 }\n",
       [](Document& d) {
         // Inside braces a header is impossible, so the new table is written as a nested inline
         // one.
         ok(d.insert_table({"h", "t"}));
         ok(d.set({"h", "t", "k"}, Scalar::integer(3)));
       },
       "h = { a = 1, t = { k = 3 } }\n"},
      {"replacing a table by a value removes the table and appends the key",
       "x = 1\n\n[features]\nfast_mode = true\n\n[z]\n",
       [](Document& d) { ok(d.set({"features"}, Scalar::string("off"))); },
       "x = 1\nfeatures = \"off\"\n\n[z]\n"},
      {"replacing a dotted table by a value",
       "features.a = 1\nfeatures.b = 2\nk = 3\n",
       [](Document& d) { ok(d.set({"features"}, Scalar::integer(0))); },
       "k = 3\nfeatures = 0\n"},
      {"CRLF files get CRLF lines",
       "a = 1\r\n\r\n[t]\r\nb = 2\r\n",
       [](Document& d) {
         // Covers a root key, a key under a header and a whole new section. Each one, and the
         // blank line before the new header, must use the file's own line ending.
         ok(d.set({"c"}, Scalar::integer(3)));
         ok(d.set({"t", "d"}, Scalar::integer(4)));
         ok(d.insert_table({"n"}));
         ok(d.set({"n", "e"}, Scalar::integer(5)));
       },
       "a = 1\r\nc = 3\r\n\r\n[t]\r\nb = 2\r\nd = 4\r\n\r\n[n]\r\ne = 5\r\n"},
      {"a file without a final line break keeps none",
       "a = 1",
       [](Document& d) { ok(d.set({"b"}, Scalar::integer(2))); },
       "a = 1\nb = 2"},
      {"new header after a last line without a line break",
       "[t]\na = 1",
       [](Document& d) {
         // The missing break is added before the blank line and header. Unlike the plain key in
         // the case above, the new section does end with a break.
         ok(d.insert_table({"u"}));
         ok(d.set({"u", "b"}, Scalar::integer(2)));
       },
       "[t]\na = 1\n\n[u]\nb = 2\n"},
      {"keys that are not bare are quoted; strings get minimal escapes and raw UTF-8",
       "",
       [](Document& d) {
         ok(d.set({"a.b"}, Scalar::string("q\"\\\n\t\x01é")));
         // An empty key needs quotes too, and 1.0 keeps its fraction so that it reads back as a
         // float, not an integer.
         ok(d.set({""}, Scalar::floating(1.0)));
         ok(d.set({"f"}, Scalar::floating(0.25)));
       },
       "\"a.b\" = \"q\\\"\\\\\\n\\t\\u0001é\"\n\"\" = 1.0\nf = 0.25\n"},
      {"remove a key, keeping the comments around it",
       "# a\na = 1 # one\n# b\nb = 2\n",
       [](Document& d) { ok(d.remove({"a"})); },
       "# a\n# b\nb = 2\n"},
      {"remove inline members: first, last, all",
       "x = { a = 1, b = 2, c = 3 }\ny = { a = 1, b = 2 }\nz = { a = 1 }\n",
       [](Document& d) {
         // Removing the first member takes the comma after it, removing the last takes the one
         // before it, and removing the only one leaves {} without blanks.
         ok(d.remove({"x", "a"}));
         ok(d.remove({"y", "b"}));
         ok(d.remove({"z", "a"}));
       },
       "x = { b = 2, c = 3 }\ny = { a = 1 }\nz = {}\n"},
      {"remove the last two inline members",
       "x = { a = 1, b = 2, c = 3 }\n",
       [](Document& d) {
         // The second removal works on the result of the first, where c has become the neighbour
         // of a.
         ok(d.remove({"x", "b"}));
         ok(d.remove({"x", "c"}));
       },
       "x = { a = 1 }\n"},
      {"remove a sub-table with its descendants, wherever they are",
       "k = 1\n\n[a]\nx = 1\n\n[a.b]\ny = 2\n\n# c's\n[c]\nz = 3\n\n[a.d]\nw = 4\n",
       [](Document& d) { ok(d.remove({"a"})); },
       "k = 1\n\n# c's\n[c]\nz = 3\n\n"},
      {"remove an implicit table and a dotted table",
       "d.x = 1\nkeep = 2\nd.y = 3\n[p.q]\nr = 1\n[s]\n",
       [](Document& d) {
         // The lines of d stand on both sides of keep, and p has no header of its own, only [p.q].
         // Both must still go completely.
         ok(d.remove({"d"}));
         ok(d.remove({"p"}));
       },
       "keep = 2\n[s]\n"},
      {"remove an array of tables",
       "[[srv]]\nn = 1\n[srv.env]\ne = 1\n[[srv]]\nn = 2\n[other]\n",
       [](Document& d) { ok(d.remove({"srv"})); },
       "[other]\n"},
      {"remove then set again moves the key to the end of its table",
       "[t]\na = 1\nb = 2\n",
       [](Document& d) {
         // The old place is not remembered: a set after a removal is an ordinary append.
         ok(d.remove({"t", "a"}));
         ok(d.set({"t", "a"}, Scalar::integer(1)));
       },
       "[t]\nb = 2\na = 1\n"},
      {"removing a missing key changes nothing",
       "a = 1\n",
       [](Document& d) { ok(d.remove({"nope", "x"})); },
       "a = 1\n"},
  };
  for (const EditCase& c : cases) {
    // Puts the row's name on failures raised inside ok() as well, which otherwise show only the
    // helper's own line.
    SCOPED_TRACE(c.name);
    Document doc = parse_ok(c.input);
    c.edit(doc);
    EXPECT_EQ(doc.render(), c.expected);
    // What renders is what reads back.
    auto again = Document::parse(doc.render());
    ASSERT_TRUE(again.has_value());
    // Compares the document's index after the edit with a new reading of its text, which the byte
    // comparison alone does not cover.
    EXPECT_EQ(to_json(*again), to_json(doc));
  }
}

// The relay table written into an empty file, step by step as the settings
// merge does it: no header line for model_providers alone.
TEST(TomlEdit, RelayTableIntoEmptyDocument) {
  Document doc;
  ok(doc.set({"model_provider"}, Scalar::string("custom")));
  ok(doc.set({"model"}, Scalar::string("gpt-5")));
  ok(doc.set({"model_reasoning_effort"}, Scalar::string("high")));
  // The parent comes first, because a key path can only go through tables that exist.
  ok(doc.insert_table({"model_providers"}));
  ok(doc.insert_table({"model_providers", "custom"}));
  // The table can be found although the text below shows only the three root keys: it waits for
  // its first key before it gets a header.
  EXPECT_EQ(doc.find({"model_providers", "custom"}).form(), TableForm::Pending);
  EXPECT_EQ(doc.render(), "model_provider = \"custom\"\nmodel = \"gpt-5\"\nmodel_reasoning_effort = \"high\"\n");
  const Path relay = {"model_providers", "custom"};
  // Each call extends its own copy, so relay stays the path of the table.
  auto at = [&](const char* key) {
    Path p = relay;
    p.push_back(key);
    return p;
  };
  // This first key brings the blank line and the header into the text, and the keys after it just
  // follow.
  ok(doc.set(at("name"), Scalar::string("relay")));
  ok(doc.set(at("base_url"), Scalar::string("https://r.example/v1")));
  ok(doc.set(at("requires_openai_auth"), Scalar::boolean(false)));
  // The inline style keeps the headers on one line within the relay's section. The default style
  // may give such a table a section of its own.
  ok(doc.insert_table(at("http_headers"), TableStyle::Inline));
  ok(doc.set({"model_providers", "custom", "http_headers", "x-openai-actor-authorization"},
             Scalar::string("https://r.example/v1")));
  EXPECT_EQ(doc.render(),
            "model_provider = \"custom\"\n"
            "model = \"gpt-5\"\n"
            "model_reasoning_effort = \"high\"\n"
            "\n"
            "[model_providers.custom]\n"
            "name = \"relay\"\n"
            "base_url = \"https://r.example/v1\"\n"
            "requires_openai_auth = false\n"
            "http_headers = { x-openai-actor-authorization = \"https://r.example/v1\" }\n");
  // Once the deeper header is written, model_providers exists through it, so its form changes from
  // Pending to Implicit.
  EXPECT_EQ(doc.find({"model_providers"}).form(), TableForm::Implicit);
  // A new plain key of model_providers gets its own header before the relay's.
  ok(doc.set({"model_providers", "k"}, Scalar::integer(1)));
  // An implicit table has no place for a plain key, so it gets a header, which goes above the
  // deeper one.
  EXPECT_NE(doc.render().find("[model_providers]\nk = 1\n\n[model_providers.custom]"), std::string::npos);
}

TEST(TomlEdit, PendingTablesReadAsEmptyTablesAndRenderNothing) {
  Document doc = parse_ok("a = 1\n");
  ok(doc.insert_table({"features"}));
  EXPECT_TRUE(doc.find({"features"}).is_table());
  EXPECT_EQ(doc.find({"features"}).size(), 0u);
  EXPECT_EQ(doc.render(), "a = 1\n");
  // A pending table is left out of the JSON too, so the JSON agrees with the text.
  EXPECT_EQ(to_json(doc).dump(), R"({"a":1})");
  ok(doc.remove({"features"}));
  EXPECT_FALSE(doc.find({"features"}));
  // A created table that is replaced by a value.
  ok(doc.insert_table({"t"}));
  // No text has to be removed here, yet the name must be freed before the plain key is written.
  ok(doc.set({"t"}, Scalar::integer(2)));
  EXPECT_EQ(doc.render(), "a = 1\nt = 2\n");
}

// Removes the only key of a dotted table at the root and of one inside braces. Both keep their
// place in the index with no text behind them, and a later set must still find them.
TEST(TomlEdit, TablesThatLoseTheirLastTextStayTables) {
  Document doc = parse_ok("p.custom.url = \"u\"\nc = 2\nh = { z.deep = 1 }\n");
  ok(doc.remove({"p", "custom", "url"}));
  ok(doc.remove({"h", "z", "deep"}));
  EXPECT_EQ(doc.render(), "c = 2\nh = {}\n");
  EXPECT_TRUE(doc.find({"p", "custom"}).is_table());
  EXPECT_TRUE(doc.find({"h", "z"}).is_table());
  ok(doc.set({"p", "custom", "url"}, Scalar::string("v")));
  ok(doc.set({"h", "z", "k"}, Scalar::integer(1)));
  // The two come back in different ways: p.custom gets a header at the end, as its dotted line is
  // gone, while z returns as a dotted key inside the braces that are still there.
  EXPECT_EQ(doc.render(), "c = 2\nh = { z.k = 1 }\n\n[p.custom]\nurl = \"v\"\n");
}

TEST(TomlEdit, RefusedEditsLeaveTheDocumentUnchanged) {
  const std::string text = "a = 1\n[[arr]]\nx = 1\ns = \"v\"\n";
  Document doc = parse_ok(text);
  // Runs after each attempt, so an edit that changes the text and then fails is caught at the call
  // that did it. It expects the same message for each kind of refusal.
  auto refused = [&](Status s) {
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), kNotTomlMessage);
    EXPECT_EQ(doc.render(), text);
  };
  refused(doc.set({"a", "b"}, Scalar::integer(1)));          // parent is a value
  refused(doc.set({"missing", "b"}, Scalar::integer(1)));    // parent is missing
  refused(doc.set({}, Scalar::integer(1)));                  // no key
  refused(doc.insert_table({"a"}));                          // key exists
  // A path names keys only and cannot say which element of arr is meant, so it may not pass
  // through.
  refused(doc.insert_table({"arr", "t"}));                   // through an array of tables
  refused(doc.remove({}));
}

// Keys and tables as entries() lists them, depth first, pending tables too.
std::string entry_order(const Item& item) {
  // Gives a string such as "x,k,t{},p{},": each entry ends with a comma, and a table shows its own
  // entries in braces, even when there are none.
  std::string out;
  for (const auto& [key, child] : item.entries()) {
    out += std::string(key);
    if (child.is_table()) out += "{" + entry_order(child) + "}";
    out += ",";
  }
  return out;
}

// An appended key is placed in the index where a fresh read of the new text
// puts it, and later edits see the same document either way.
TEST(TomlEdit, AppendedKeysMatchAFreshRead) {
  // Each row adds k to the given table. The order column shows where k must stand in the index:
  // after the table's own keys and before sub-tables written later in the text. An empty path
  // means the root.
  const struct {
    const char* name;
    std::string input;
    Path table;
    std::string expected;
    std::string order;
  } cases[] = {
      {"between sub-tables written before and after the body",
       "[a.sub]\nz = 1\n[a]\nw = 2\n[a.later]\nq = 1\n", {"a"},
       "[a.sub]\nz = 1\n[a]\nw = 2\nk = 1\n[a.later]\nq = 1\n", "a{sub{z,},w,k,later{q,},p{},},"},
      {"root before its headers", "x = 1\n[t]\n", {}, "x = 1\nk = 1\n[t]\n", "x,k,t{},p{},"},
      {"dotted table after its last line", "[s]\nd.a = 1\nother = 2\nd.b = 3\n", {"s", "d"},
       "[s]\nd.a = 1\nother = 2\nd.b = 3\nd.k = 1\n", "s{d{a,b,k,p{},},other,},"},
      {"header without keys", "[e]\n[e.sub]\n", {"e"}, "[e]\nk = 1\n[e.sub]\n", "e{k,sub{},p{},},"},
      {"CRLF and indentation", "a = 1\r\n[t]\r\n  b = 2\r\n", {"t"}, "a = 1\r\n[t]\r\n  b = 2\r\n  k = 1\r\n",
       "a,t{b,k,p{},},"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = parse_ok(c.input);
    Path pending = c.table;
    pending.push_back("p");
    // Inserted before k is set, yet each expected order lists p behind k: a table without text
    // must not hold the place of one that has it.
    ok(doc.insert_table(pending));
    Path key = c.table;
    key.push_back("k");
    ok(doc.set(key, Scalar::integer(1)));
    EXPECT_EQ(doc.render(), c.expected);
    EXPECT_EQ(entry_order(doc.root()), c.order);
    Document fresh = parse_ok(doc.render());
    // The rendered text says nothing of p, so a fresh read lacks it until it is inserted again.
    ok(fresh.insert_table(pending));
    // One edit of each kind: append, replace, remove, and a first key that gives the pending table
    // its text. A wrong position left in the index by the earlier append would lead these to
    // different bytes.
    auto follow = [&](Document& d) {
      Path more = c.table;
      more.push_back("m");
      ok(d.set(more, Scalar::string("v")));
      ok(d.set(key, Scalar::integer(2)));
      ok(d.remove(more));
      Path in_pending = pending;
      in_pending.push_back("x");
      ok(d.set(in_pending, Scalar::boolean(true)));
    };
    follow(doc);
    follow(fresh);
    EXPECT_EQ(doc.render(), fresh.render());
    EXPECT_EQ(entry_order(doc.root()), entry_order(fresh.root()));
    // Equal text is not enough: the recorded position of k must have followed the edits around it
    // too.
    EXPECT_EQ(doc.find(key).span(), fresh.find(key).span());
  }
}

// Edits one document after copying it. A changed value must not show in the original, and neither
// must a new table, which exists only in the index and has no text.
TEST(TomlEdit, CopiesAreIndependent) {
  Document original = parse_ok("[t]\na = 1\n");
  Document copy = original;
  ok(copy.set({"t", "a"}, Scalar::integer(2)));
  ok(copy.insert_table({"n"}));
  EXPECT_EQ(original.render(), "[t]\na = 1\n");
  EXPECT_EQ(original.find({"t", "a"}).as_integer(), 1);
  EXPECT_FALSE(original.find({"n"}));
  EXPECT_EQ(copy.find({"t", "a"}).as_integer(), 2);
  EXPECT_TRUE(copy.find({"n"}));
}

}  // namespace
}  // namespace lumivane::toml
