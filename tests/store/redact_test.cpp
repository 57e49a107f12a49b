#include "store/redact.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace lumivane {
namespace {

using testing::TempDir;
using testing::write_bytes;

const std::string M = "（已隐藏）";
const std::string QM = "\"（已隐藏）\"";
// The mask text as a form-urlencoded query value.
const std::string kEncodedMask = "%EF%BC%88%E5%B7%B2%E9%9A%90%E8%97%8F%EF%BC%89";

TEST(RedactKey, NamesThatNameASecret) {
  for (const char* name : {"apiKey", "api-key", "api_key", "client_secret", "PASSWORD", "auth_tokens", "accessToken",
                           "token_count", "x-api-key", "Authorization", "tokens", "credentials", "passwd", "KEY",
                           "experimental_bearer_token", "my-Secrets_x", "aToken",
                           // The Kelvin sign lower-cases to "k".
                           "api_\u212Aey"}) {
    EXPECT_TRUE(is_sensitive_key(name)) << name;
  }
  for (const char* name : {"max_tokens", "maxTokens", "env_key", "bearer_token_env_var", "env_http_headers",
                           "preferred_auth_method", "model_max_tokens", "APIKey", "keyboard", "monkey", "tokenizer",
                           "", "base_url", "model_providers", "http_headers", "\xFF"}) {
    EXPECT_FALSE(is_sensitive_key(name)) << name;
  }
}

// The quick rejection of names that hold none of the pattern's words never
// turns away a name the pattern takes.
TEST(RedactKey, QuickRejectionAgreesWithThePattern) {
  const Regex pattern =
      Regex::compile("(?:^|[_-])(?:key|token|secret|password|passwd|authorization|credential)s?(?:$|[_-])").value();
  const std::vector<std::string> pieces = {"k",     "e",   "y",    "t",      "o",    "n",    "s",     "c",  "r",
                                           "p",     "a",   "w",    "d",      "_",    "-",    "K",     "E",  "Y",
                                           "T",     "S",   "P",    "A",      "C",    "key",  "Key",   "KEY", "tokens",
                                           "Token", "sEcret", "passwd", "Password", "authorization", "Credential",
                                           "max_tokens", "env_key", "x"};
  auto normalized = [](const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
      if (std::islower(static_cast<unsigned char>(name[i])) && i + 1 < name.size() &&
          std::isupper(static_cast<unsigned char>(name[i + 1]))) {
        out += '_';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[++i])));
      }
    }
    return out;
  };
  const std::vector<std::string> exempt = {"env_key",    "env_http_headers",  "bearer_token_env_var",  "preferred_auth_method",
                                           "max_tokens", "max_output_tokens", "max_completion_tokens", "model_max_tokens"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    for (std::size_t i = 0, n = random() % 5; i <= n; ++i) name += pieces[random() % pieces.size()];
    const std::string plain = normalized(name);
    const bool expected = std::find(exempt.begin(), exempt.end(), plain) == exempt.end() &&
                          pattern.contains_match(plain).value();
    ASSERT_EQ(is_sensitive_key(name), expected) << name;
  }
}

TEST(RedactValue, KeysBearersPasswordsAndQueryValues) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"sk-abcdefghijklmnop", M},
      {"use sk-abc_DEF-1 here, not task-abc", "use " + M + " here, not task-abc"},
      {"bearer abc.def", "Bearer " + M},
      {"Authorization: BEARER\t'quoted'", "Authorization: BEARER\t'quoted'"},
      {"Bearer sk-abcdef", "Bearer " + M},
      {"https://user:pass@relay.example/v1", "https://user:REDACTED@relay.example/v1"},
      {"HTTPS://U:P@Relay.Example:443", "https://U:REDACTED@relay.example/"},
      {"https://user@relay.example/v1", "https://user@relay.example/v1"},
      {"https://relay.example/v1?api_key=abc&model=x", "https://relay.example/v1?api_key=" + kEncodedMask + "&model=x"},
      {"https://h/?accessToken=a+b&x=c%20d#f", "https://h/?accessToken=" + kEncodedMask + "&x=c+d#f"},
      // Nothing sensitive: the URL is not rewritten, so not normalised.
      {"HTTPS://Relay.Example:443/v1?model=x%20y", "HTTPS://Relay.Example:443/v1?model=x%20y"},
      {"localhost:8080", "localhost:8080"},
      {"", ""},
      {"值 sk-abc 文字", "值 " + M + " 文字"},
      {"\xFFsk-abc", "\xFFsk-abc"},
      // Query names as the URL parser reads them: decoded, without tabs and
      // line breaks, the text trimmed.
      {"https://h/?%74oken=a", "https://h/?token=" + kEncodedMask},
      {"https://h/?x=1&to\tken=a", "https://h/?x=1&token=" + kEncodedMask},
      {"https://h/?x=1&token  ", "https://h/?x=1&token=" + kEncodedMask},
      {"https://h/p?model=x&q=1", "https://h/p?model=x&q=1"},
      // A URL is read from its first letter on; once a key or bearer mask
      // stands first, the text no longer reads as one.
      {" \thttps://u:p@h/", "https://u:REDACTED@h/"},
      {"sk-abc@h?token=x", M + "@h?token=x"},
      {"bearer x https://u:p@h/", "Bearer " + M + " https://u:p@h/"},
  };
  for (const Case& c : cases) EXPECT_EQ(redact_value_text(c.in), c.out) << c.in;
}

TEST(RedactToml, MasksOnlySecretsAndKeepsEveryOtherByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"[model_providers.custom]\nname = \"relay\"\nbase_url = \"https://relay.example/v1\"\n"
       "experimental_bearer_token = \"sk-abcdefghijklmnop\"   # relay key\n",
       "[model_providers.custom]\nname = \"relay\"\nbase_url = \"https://relay.example/v1\"\n"
       "experimental_bearer_token = " + QM + "   # relay key\n"},
      {"api_key = 12345\nsecret = true\npassword = 1.5\nplain = 12345\n",
       "api_key = " + QM + "\nsecret = " + QM + "\npassword = " + QM + "\nplain = 12345\n"},
      {"tokens = [ \"a\",  'b' ] # two\n", "tokens = [ " + QM + ",  " + QM + " ] # two\n"},
      {"[tokens]\nx = 1\n[tokens.deep]\ny = { z = [true, 0x10] }\n",
       "[tokens]\nx = " + QM + "\n[tokens.deep]\ny = { z = [" + QM + ", " + QM + "] }\n"},
      {"[[credentials]]\nname = \"a\"\n[[credentials]]\nname = 'b'\n",
       "[[credentials]]\nname = " + QM + "\n[[credentials]]\nname = " + QM + "\n"},
      {"args = [\"--api-key\", \"abc\", \"--model\", \"x\"]\n",
       "args = [\"--api-key\", " + QM + ", \"--model\", \"x\"]\n"},
      {"args = [\"--secret=abc\", \"--mode=fast\", \"--token\", \"--token\", \"x\", 7]\n",
       "args = [\"--secret=" + M + "\", \"--mode=fast\", \"--token\", " + QM + ", " + QM + ", 7]\n"},
      {"args = [\"--token\", 42, \"after\"]\n", "args = [\"--token\", " + QM + ", \"after\"]\n"},
      // Flags in every string form: literal, escaped, multi-line.
      {"args = ['--token', 'abc', \"--api\\u002dkey\", \"v\", '''--secret=x''', \"\"\"--password\"\"\", 'w']\n",
       "args = ['--token', " + QM + ", \"--api\\u002dkey\", " + QM + ", \"--secret=" + M + "\", \"\"\"--password\"\"\", " +
           QM + "]\n"},
      {"base_url = \"https://u:p@relay.example/v1\"\n", "base_url = \"https://u:REDACTED@relay.example/v1\"\n"},
      {"url = 'https://relay.example/v1?api_key=abc&m=1'\n",
       "url = \"https://relay.example/v1?api_key=" + kEncodedMask + "&m=1\"\n"},
      {"url = \"https://relay.example/v1?model=a%20b\"\n", "url = \"https://relay.example/v1?model=a%20b\"\n"},
      // The relay header carries the provider's own valid base URL.
      {"[model_providers.custom]\nbase_url = \"https://relay.example/v1\"\n"
       "http_headers = { \"X-OpenAI-Actor-Authorization\" = \"https://relay.example/v1\" }\n",
       "[model_providers.custom]\nbase_url = \"https://relay.example/v1\"\n"
       "http_headers = { \"X-OpenAI-Actor-Authorization\" = \"https://relay.example/v1\" }\n"},
      {"[model_providers.custom]\nbase_url = \"https://relay.example/v1\"\n"
       "http_headers = { x-openai-actor-authorization = \"https://other.example/v1\" }\n",
       "[model_providers.custom]\nbase_url = \"https://relay.example/v1\"\n"
       "http_headers = { x-openai-actor-authorization = " + QM + " }\n"},
      {"[model_providers.custom]\nbase_url = \"ftp://relay\"\n"
       "http_headers.x-openai-actor-authorization = \"ftp://relay\"\n",
       "[model_providers.custom]\nbase_url = \"ftp://relay\"\n"
       "http_headers.x-openai-actor-authorization = " + QM + "\n"},
      {"headers = { Authorization = \"Bearer abc\" }\nenv_key = \"OPENAI_API_KEY\"\nbearer_token_env_var = \"K\"\n",
       "headers = { Authorization = " + QM + " }\nenv_key = \"OPENAI_API_KEY\"\nbearer_token_env_var = \"K\"\n"},
      {"model_providers.custom.experimental_bearer_token = \"\"\"sk-a\nb\"\"\"\n",
       "model_providers.custom.experimental_bearer_token = " + QM + "\n"},
      // Comments.
      {"a = 1 # token = sk-abcdefghijklmnop\n", "a = 1 # token = " + M + "\n"},
      {"# api_key: \"abc def\", keep: 1\n", "# api_key: " + M + ", keep: 1\n"},
      {"# keyboard = qwerty\n# see https://u:p@h.example/x for help\n",
       "# keyboard = qwerty\n# see https://u:REDACTED@h.example/x for help\n"},
      {"#no newline at end password=abc", "#no newline at end password=" + M},
      // A number sign inside a key or any string opens no comment.
      {"\"k # token = x\" = \"v # secret: y\"\nlit = 'a # password=1'\n",
       "\"k # token = x\" = \"v # secret: y\"\nlit = 'a # password=1'\n"},
      {"s = \"\"\"a\"\"\"\"\" # token = abc\nt = '''b''''' # secret=c\n",
       "s = \"\"\"a\"\"\"\"\" # token = " + M + "\nt = '''b''''' # secret=" + M + "\n"},
      {"s = \"x\\\"# token = abc\"\n", "s = \"x\\\"# token = abc\"\n"},
      // Line breaks and non-ASCII text stay as written.
      {"api_key = \"x\"\r\n# token: y\r\nother = 1\r\n", "api_key = " + QM + "\r\n# token: " + M + "\r\nother = 1\r\n"},
      {"\"名前\" = \"值 sk-abcdefg\"  # 注释 password=秘密\n", "\"名前\" = \"值 " + M + "\"  # 注释 password=" + M + "\n"},
      // Already the mask text: nothing to replace.
      {"token = \"（已隐藏）\" # token: （已隐藏）\n", "token = \"（已隐藏）\" # token: （已隐藏）\n"},
      // A nan or an infinity that is not masked never fails the preview.
      {"x = nan\ny = -inf\nz = [nan, +nan]\nsecret = nan\n", "x = nan\ny = -inf\nz = [nan, +nan]\nsecret = " + QM + "\n"},
      {"when = 1979-05-27T07:32:00Z\n", "when = 1979-05-27T07:32:00Z\n"},
  };
  for (const Case& c : cases) {
    auto masked = redact_toml_text(c.in);
    ASSERT_TRUE(masked.has_value()) << c.in << " -> " << masked.error();
    EXPECT_EQ(*masked, c.out) << c.in;
  }
}

TEST(RedactToml, TextWithoutSecretsComesBackIdentical) {
  const std::string text =
      "# Codex configuration\r\nmodel = \"gpt-5\"  # main model\r\nmodel_provider = \"custom\"\r\n"
      "max_tokens = 4096\r\n\r\n[model_providers.custom]\r\nname = 'Relay'\r\nbase_url = \"https://relay.example/v1\"\r\n"
      "env_key = \"OPENAI_API_KEY\"\r\nwire_api = \"responses\"\r\nrequires_openai_auth = true\r\n"
      "[[profiles.list]]\r\nnumbers = [ 1_000, 0o17, 1e3, inf ]\r\ndate = 2026-12-14\r\n"
      "text = \"\"\"\r\nmulti # not a comment\r\n\"\"\"\r\n[\"名 前\"]\r\n\"値\" = \"テキスト\"\r\n";
  EXPECT_EQ(redact_toml_text(text).value(), text);
}

TEST(RedactToml, Failures) {
  struct Case {
    std::string in, message;
  } cases[] = {
      {"a = \"\xFF\"\n", "备份不是有效的 UTF-8 TOML。"},
      {"a = = 1\n", "备份不是有效的 TOML，无法预览。"},
      {"a = 1\na = 2\n", "备份不是有效的 TOML，无法预览。"},
      {"token = 1979-05-27T07:32:00Z\n", "无法生成脱敏预览。"},
      {"[secrets]\nwhen = 07:32:00\n", "无法生成脱敏预览。"},
  };
  for (const Case& c : cases) {
    auto masked = redact_toml_text(c.in);
    ASSERT_FALSE(masked.has_value()) << c.in;
    EXPECT_EQ(masked.error(), c.message) << c.in;
  }
}

// The linear-time comment patterns find exactly what the plain ones find.
TEST(RedactComment, LinearPatternsMatchThePlainOnes) {
  const Regex plain_url = Regex::compile(R"((?i)[a-z][a-z0-9+.-]*://[^\s"'<>]+)").value();
  const Regex plain_pair = Regex::compile(R"(([\w-]+)(\s*[:=]\s*)("[^"\r\n]*"|'[^'\r\n]*'|[^\s,;]+))").value();
  // ASCII first: every other round draws from those alone.
  const std::vector<std::string> alphabet = {"a",  "K",  "1", "+", ".",      "-",      "_",      ":",
                                             "/",  "=",  " ", "\t", "\"",     "'",      "<",      ",",
                                             ";",  "\r", "\v", "://", ">",      "\f",     "\n",     "é",
                                             "名", "\u212a", "\u017f", "\u00a0", "\u2028", "\u0663"};
  const std::size_t ascii_letters = 23;
  std::mt19937 random(20261217);
  auto same = [](const Regex& a, const Regex& b, Regex::StartBound bound, const std::string& text) {
    auto left = a.find_all(text).value();
    auto right = bound ? b.find_all(text, bound).value() : b.find_all(text).value();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      for (std::size_t g = 0; g < left[i].groups.size(); ++g) {
        if (left[i].group(text, g) != right[i].group(text, g)) return false;
      }
    }
    return true;
  };
  using Next = bool (*)(std::string_view, std::size_t, RegexMatch&);
  auto same_as_found = [](const Regex& pattern, Next next, const std::string& text) {
    auto expected = pattern.find_all(text).value();
    std::size_t count = 0;
    RegexMatch found;
    for (std::size_t from = 0; next(text, from, found); from = found.span().end, ++count) {
      if (count >= expected.size() || found.groups.size() != expected[count].groups.size()) return false;
      for (std::size_t g = 0; g < found.groups.size(); ++g) {
        if (found.group(text, g) != expected[count].group(text, g)) return false;
      }
    }
    return count == expected.size();
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    std::size_t length = random() % 24;
    const std::size_t letters = round % 2 == 0 ? ascii_letters : alphabet.size();
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % letters];
    ASSERT_TRUE(same(plain_url, comment_url_pattern(), nullptr, text)) << text;
    ASSERT_TRUE(same(plain_pair, comment_pair_pattern(), nullptr, text)) << text;
    // The searches that skip ahead to where a match can begin find the same.
    ASSERT_TRUE(same(plain_url, comment_url_pattern(), comment_url_start_bound, text)) << text;
    ASSERT_TRUE(same(plain_pair, comment_pair_pattern(), comment_pair_start_bound, text)) << text;
    // On ASCII the searches without the engine find the same as well.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      ASSERT_TRUE(same_as_found(plain_url, next_comment_url_in_ascii, text)) << text;
      ASSERT_TRUE(same_as_found(plain_pair, next_comment_pair_in_ascii, text)) << text;
    }
  }
}

TEST(RedactReport, AttachesMaskedTextUpToOneMebibyte) {
  TempDir dir;
  const std::string label = "Lumivane 当前选择的已保存配置";
  const std::string head = "api_key = \"sk-abcdefghij\"\n";
  std::string limit = head + "#" + std::string(kReportConfigLimit - head.size() - 2, 'x') + "\n";
  ASSERT_EQ(limit.size(), kReportConfigLimit);
  write_bytes(dir / "limit.toml", limit);
  write_bytes(dir / "over.toml", limit + "\n");
  write_bytes(dir / "bad.toml", "api_key = \"sk-abcdefghij\"\na = = 1");
  write_bytes(dir / "latin1.toml", "api_key = \"sk-abcdefghij\"\n# caf\xe9\n");
  // A date-time under a key name that is masked cannot carry the mask text.
  write_bytes(dir / "unmaskable.toml", "api_key = \"sk-abcdefghij\"\ntoken = 1979-05-27T07:32:00Z\n");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.toml");
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);

  RedactedConfiguration attached = read_redacted_config_for_report(dir / "limit.toml", label);
  EXPECT_EQ(attached.source, label);
  EXPECT_EQ(attached.content.substr(0, 20), "api_key = " + QM.substr(0, 10));
  EXPECT_EQ(attached.content.find("sk-abc"), std::string::npos);

  // Every failure gets the one fixed text, whatever its cause.
  const std::filesystem::path refused_paths[] = {
      dir / "over.toml",       dir / "bad.toml",      dir / "latin1.toml", dir / "unmaskable.toml",
      dir / "missing.toml",    dir / "folder",        dir / "dangling.toml", dir / "fifo.toml",
      "/proc/self/mem",  // opens as a regular file, then every read fails
  };
  for (const auto& path : refused_paths) {
    RedactedConfiguration refused = read_redacted_config_for_report(path, label);
    EXPECT_EQ(refused.source, label) << path;
    EXPECT_EQ(refused.content, "配置无法读取或解析，未附加原文。") << path;
  }
}

}  // namespace
}  // namespace lumivane
