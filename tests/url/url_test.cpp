// The URL parser checked against a table made once from Node's URL object.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/url/form_urlencoded.h"
#include "support/url/url.h"

namespace lumivane::url {
namespace {

// Runs the URL parser, its setters and the form-urlencoded functions over tables of inputs with
// expected results, then over cases written out here. The structs give the row shapes and have to
// be declared before url_cases.inc is included, which supplies the tables. Parse rows may hold
// compressed runs, so their texts go through expand before use; a refused row needs only input and
// ok, as the other fields default to empty. One further test has no expected values: it compares
// two routes through the parser on random URLs.
struct ParseCase {
  std::string_view input;
  bool ok;
  std::string_view href = {};
  std::string_view protocol = {};
  std::string_view username = {};
  std::string_view password = {};
  std::string_view host = {};
  std::string_view hostname = {};
  std::string_view port = {};
  std::string_view pathname = {};
  std::string_view search = {};
  std::string_view hash = {};
  std::vector<std::pair<std::string_view, std::string_view>> pairs = {};
};

struct SetterCase {
  std::string_view input;
  std::string_view setter;
  std::string_view value;
  std::string_view href;
};

struct FormCase {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  std::string_view serialized;
  std::string_view href;
};

// The length comes from the array size, so bytes after an embedded NUL are kept. It works on
// string literals only: a pointer would give the size of the pointer.
#define S(literal) std::string_view(literal, sizeof(literal) - 1)

#include "url/url_cases.inc"

// Expands the table's "@@<char>*<count>@@" runs.
std::string expand(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // For @@a*3@@ the character is at i + 2 and the count runs from i + 4 to the closing marker:
    // three a's are appended and i moves on by 7. Text that does not fit the pattern, or has no
    // closing marker, is copied as it stands.
    if (text.substr(i, 2) == "@@" && i + 4 < text.size() && text[i + 3] == '*') {
      std::size_t end = text.find("@@", i + 4);
      if (end != std::string_view::npos) {
        out.append(std::stoul(std::string(text.substr(i + 4, end - i - 4))), text[i + 2]);
        i = end + 2;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

TEST(UrlParse, MatchesNodeTable) {
  for (const ParseCase& c : kParseCases) {
    std::string input = expand(c.input);
    SCOPED_TRACE(testing::Message() << "input: " << c.input);
    auto url = parse_url(input);
    ASSERT_EQ(url.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(url->href(), expand(c.href));
    EXPECT_EQ(url->protocol(), c.protocol);
    EXPECT_EQ(url->username, expand(c.username));
    EXPECT_EQ(url->password, expand(c.password));
    EXPECT_EQ(url->host_port(), expand(c.host));
    EXPECT_EQ(url->hostname(), expand(c.hostname));
    EXPECT_EQ(url->port_text(), c.port);
    EXPECT_EQ(url->pathname(), expand(c.pathname));
    EXPECT_EQ(url->search(), expand(c.search));
    EXPECT_EQ(url->hash(), expand(c.hash));
    QueryPairs expected;
    for (const auto& [k, v] : c.pairs) expected.emplace_back(expand(k), expand(v));
    EXPECT_EQ(query_pairs(*url), expected);
  }
}

TEST(UrlParse, SerialisationReparsesToItself) {
  for (const ParseCase& c : kParseCases) {
    if (!c.ok) continue;
    auto url = parse_url(expand(c.input));
    ASSERT_TRUE(url.has_value()) << c.input;
    auto again = parse_url(url->href());
    ASSERT_TRUE(again.has_value()) << c.input;
    EXPECT_EQ(again->href(), url->href()) << c.input;
  }
}

TEST(UrlSetters, MatchNodeTable) {
  for (const SetterCase& c : kSetterCases) {
    SCOPED_TRACE(testing::Message() << c.input << " ." << c.setter << " = " << c.value);
    auto url = parse_url(c.input);
    ASSERT_TRUE(url.has_value());
    std::string_view setter = c.setter;
    // A new setter name in the table needs its own line here; otherwise no setter runs and href is
    // compared with the URL as parsed.
    if (setter == "pathname") set_pathname(*url, c.value);
    if (setter == "search") set_search(*url, c.value);
    if (setter == "password") set_password(*url, c.value);
    EXPECT_EQ(url->href(), c.href);
  }
}

TEST(FormUrlencoded, SerialisesLikeUrlSearchParams) {
  for (const FormCase& c : kFormCases) {
    QueryPairs pairs;
    for (const auto& [k, v] : c.pairs) pairs.emplace_back(k, v);
    EXPECT_EQ(serialize_form_urlencoded(pairs), c.serialized);
    // Starting from a URL that has a query checks that the pairs replace it rather than add to it.
    auto url = parse_url("http://h/?x");
    ASSERT_TRUE(url.has_value());
    set_query_pairs(*url, pairs);
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(query_pairs(*url), pairs);
  }
}

TEST(FormUrlencoded, RemovingEveryPairRemovesTheQuery) {
  auto url = parse_url("a:b  ?x");
  ASSERT_TRUE(url.has_value());
  set_query_pairs(*url, {});
  // Without the query the two blanks would end the opaque path, so they go as well.
  EXPECT_EQ(url->href(), "a:b");  // as URLSearchParams leaves it
  auto special = parse_url("http://h/p?x#f");
  ASSERT_TRUE(special.has_value());
  set_query_pairs(*special, {});
  EXPECT_EQ(special->href(), "http://h/p#f");
}

TEST(FormUrlencoded, KeepsDuplicateAndEmptyNamesVisible) {
  // "=x" has an empty name and "k" an empty value; the nothing between "&&" gives no pair, and "+"
  // and "%20" both decode to a blank.
  QueryPairs expected = {{"preset", "a"}, {"preset", "b"}, {"", "x"}, {"k", ""}, {"a b", "c d"}};
  EXPECT_EQ(parse_form_urlencoded("preset=a&preset=b&=x&k&&a+b=c%20d"), expected);
  EXPECT_TRUE(parse_form_urlencoded("").empty());
  EXPECT_TRUE(parse_form_urlencoded("&&&").empty());
}

TEST(FormUrlencoded, InvalidUtf8BecomesReplacementCharacter) {
  // The literal is split before b because a hex escape takes in every hex digit that follows, and
  // b is one.
  QueryPairs expected = {{"k", "a\xEF\xBF\xBD" "b"}, {"\xEF\xBF\xBD\xEF\xBF\xBD", "1"}};
  EXPECT_EQ(parse_form_urlencoded("k=a%FFb&%C3%28=1").front(), expected.front());
  auto pairs = parse_form_urlencoded("k=a%FFb&%C3%28=1");
  ASSERT_EQ(pairs.size(), 2u);
  // %C3 opens a two-byte sequence but "(" cannot continue it, so only the first byte is replaced
  // and "(" survives.
  EXPECT_EQ(pairs[1].first, "\xEF\xBF\xBD(");
}

// Plain URLs take a shortcut past the parser's states; it must give the very
// same fields, and leave every other text to the parser. The texts are plain
// URLs with one piece at a time swapped for something that is not plain.
TEST(UrlParse, ShortcutForPlainUrlsGivesTheParsersFields) {
  struct Piece {
    std::vector<std::string> plain, other;
  };
  const Piece pieces[] = {
      {{"https", "HTTP", "ws", "wss", "ftp"}, {"file", "git", "h+x", "1a"}},
      {{"//"}, {"/", "///", "\\\\", "//\t", ""}},
      {{"", "u@", "u:p@", "U:@", ":p@", "@", "u;=!$'()*+,@"}, {"u:p:q@", "u@v@", "%75@", "a b@", "u\"@", "\xC3\xA9@"}},
      {{"h.example", "Relay.Example", "a..b", "h.", "a.b1", "h_1-x"},
       {"1.2.3.4", "0x7f", "a.0x1", "xn--nxasmq6b.example", ".", "", "[::1]", "h%41", "\xC3\xA9.example", "h.."}},
      {{"", ":", ":80", ":443", ":21", ":8080", ":00080", ":65535"}, {":65536", ":999999", ":1a", "::"}},
      {{"", "/", "/v1", "/a/b/", "//", "/a.b/c", "/@:;=,", "/~!$&'()*+"}, {"/.", "/a/..", "/%2e", "/a b", "/a\"b", "/`{}"}},
      {{"", "?", "?token=t&q=1", "?a=b=c&&x", "?/?:@"}, {"?a+b=%20", "?a'b", "?a b", "?<>", "?x=\xC3\xA9"}},
      {{"", "#", "#f", "#a#b?c"}, {"#a`b", "#a b", "#<", "#%"}},
  };
  // A fixed seed gives the same URLs on each run, so a failure can be repeated.
  std::mt19937 random(20261217);
  auto pick = [&](const std::vector<std::string>& choices) { return choices[random() % choices.size()]; };
  for (int round = 0; round < 20000; ++round) {
    // Plain throughout, or with one piece that is not.
    const std::size_t odd = random() % 16;
    std::string input;
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
      // odd runs from 0 to 15 but there are eight pieces, so 0 to 7 swaps one of them and 8 to 15
      // leaves the URL plain: about half the rounds each.
      input += pick(i == odd ? pieces[i].other : pieces[i].plain);
      if (i == 0) input += ':';
    }
    Result<Url> shortcut = parse_url(input);
    Result<Url> stepwise = parse_url_without_shortcut(input);
    // Agreement is the whole check: a swapped piece may still make a valid URL, such as the file
    // scheme, so no verdict is assumed.
    ASSERT_EQ(shortcut.has_value(), stepwise.has_value()) << input;
    if (shortcut) ASSERT_EQ(*shortcut, *stepwise) << input;
  }
}

TEST(UrlParse, RefusesInvalidUtf8) {
  EXPECT_FALSE(parse_url("http://h/\xFF").has_value());
  EXPECT_FALSE(parse_url("http://h\xC3/").has_value());
  EXPECT_FALSE(parse_url("http://h/\xED\xA0\x80").has_value());  // a lone surrogate
}

TEST(UrlParse, IdnaStricterThanBrowsersWhereLibidn2Refuses) {
  // Browsers accept these (UTS 46); IDNA2008 refuses them, and so do we.
  for (const char* input : {"http://\xF0\x9F\x92\xA9.la/", "http://-\xC3\xBC.com/", "http://ab--\xC3\xBC.com/",
                            "http://\xC3\xBC=.com/", "http://$\xE4\xB8\xAD.com/"}) {
    EXPECT_FALSE(parse_url(input).has_value()) << input;
  }
  std::string long_label = "http://";
  // A DNS label holds at most 63 bytes, and the encoded form of seventy letters is longer.
  for (int i = 0; i < 70; ++i) long_label += "\xC3\xBC";
  EXPECT_FALSE(parse_url(long_label + ".com/").has_value());
}

// Node 20 keeps a "." segment after a segment that starts with a dot, and
// drops the path of "x:/.."; the URL Standard (and browsers) do neither.
TEST(UrlParse, FollowsTheStandardWhereNode20DepartsFromIt) {
  // %2e is an encoded dot, so "%2e." is treated as ".." and leaves just the root path.
  const std::pair<const char*, const char*> cases[] = {
      {"http://h/a/.f/./x", "http://h/a/.f/x"},
      {"e:///a/.f//./x", "e:///a/.f//x"},
      {"hplt:/..", "hplt:/"},
      {"hplt:/%2e.", "hplt:/"},
  };
  for (const auto& [input, href] : cases) {
    auto url = parse_url(input);
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->href(), href) << input;
  }
}

}  // namespace
}  // namespace lumivane::url
