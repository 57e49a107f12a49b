// configure and preview for Codex through the headless driver: real set-up
// and dispatcher in a temporary home, a fake `codex` on PATH, the template
// service unreachable and the loopback relay serving the model list.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/codex_model_list.h"
#include "common/driver_session.h"
#include "common/temp_dir.h"
#include "mock_relay/mock_relay.h"
#include "store/file_store.h"
#include "support/json.h"
#include "support/json_reader.h"
#include "support/toml/document.h"
#include "support/toml/to_json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// Runs configure, preview and restore on a Codex file in a temporary home and compares the answers
// with the files left behind. The version printed by the fake codex program decides which path is
// taken: 0.150.0 gets a model catalog file fetched from the relay, while 0.160.0 gets an address
// to discover models from. Helpers build the commands, and Home runs a list of them in one
// session, so a later command sees the file an earlier one wrote. The key is a fixed text so that
// files and previews can be searched for it.
constexpr const char* kKey = "sk-driver-key-0123456789";

// Holds both what configure must change, the model and the custom provider, and what it must not
// touch. The CRLF line ends, trailing comments and unrelated tables are there to reveal a rewrite
// that would normalise the rest of the file.
const char* const kUserFile =
    "# my settings\r\n"
    "model = \"o3\" # old\r\n"
    "approval_policy = \"never\"\r\n"
    "\r\n"
    "[model_providers.custom]\r\n"
    "base_url = \"https://old.example/v1\"\r\n"
    "env_key = \"OLD\"\r\n"
    "\r\n"
    "[mcp_servers.docs]\r\n"
    "command = \"npx\" # keep\r\n"
    "args = [\"-y\", \"docs\"]\r\n"
    "\r\n"
    "[profiles.fast]\r\n"
    "model = \"o4-mini\"\r\n";

// The two paths are built from members of the base class, which are ready before these
// initialisers run.
struct Home : testing::DriverHome {
  fs::path config = codex_config;
  fs::path data = home / ".local/share/Lumivane";

  // A null version leaves the bin folder empty, which is how a test stands for a machine without
  // Codex.
  explicit Home(const char* codex_version = "0.150.0") {
    fs::create_directories(home / ".codex");
    fs::create_directories(root / "bin");
    if (codex_version != nullptr) {
      const fs::path program = root / "bin/codex";
      // The doubled backslash leaves \n for the shell's printf to turn into a line end, so the
      // program prints a line such as codex-cli 0.150.0. It prints the same whatever its arguments
      // are.
      std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' 'codex-cli " << codex_version << "'\n";
      ::chmod(program.c_str(), 0755);
    }
  }

  // Sends the commands, each awaited before the next, and gives the answers by id.
  std::map<int, Json> run(const std::vector<Json>& commands) {
    // The home's bin folder comes first, so the fake codex wins over one in the system folders,
    // which stay on the path for ordinary programs. Each call is a new run, so ids start again at
    // 1 and only files carry over from an earlier call.
    return testing::run_driver(root, home, commands,
                               {"PATH=" + (root / "bin").string() + ":/usr/bin:/bin",
                                "LUMIVANE_TEST_TEMPLATE_SERVICE_URL=https://127.0.0.1:9/config/v1/resolve"})
        .answers;
  }
};

Json configure(const std::string& base_url, const std::string& key, Json extra = Json::object()) {
  Json args = {{"connection", {{"baseUrl", base_url}, {"apiKey", key}, {"model", "gpt-5"}}},
               {"keepOfficialLogin", false}};
  // Merging is by top-level key: a new key such as speed is added and an existing one is replaced
  // whole. An extra named connection would therefore drop the default address, key and model
  // together.
  for (auto& [k, v] : extra.items()) args[k] = v;
  return Json{{"cmd", "configure"}, {"args", args}};
}

// Unlike configure, the address and model stand directly among the arguments and no key is passed.
// An extra model thus replaces gpt-5 alone.
Json preview(const std::string& base_url, Json extra = Json::object()) {
  Json args = {{"baseUrl", base_url}, {"model", "gpt-5"}, {"keepOfficialLogin", false}};
  for (auto& [k, v] : extra.items()) args[k] = v;
  return Json{{"cmd", "preview"}, {"args", args}};
}

// The same list is served by the relay and later compared with the catalog file, so both sides
// come from one source.
Json model_list() { return testing::loadable_model_list(); }

// Every key of `shown` is in `written` with the same value; the key masked.
void expect_preview_matches(const Json& shown, const Json& written, const std::string& where = "") {
  // The comparison runs one way: keys that only the written file has, such as the user's own
  // tables, are not reported. Nested tables recurse with a growing prefix, so a mismatch is named
  // by a path such as model_providers.custom.base_url.
  for (const auto& [key, value] : shown.items()) {
    // The lookups below need the key to be present, so this has to stop the function. It ends only
    // the current level; a caller further up goes on with its next key.
    ASSERT_TRUE(written.contains(key)) << where << key;
    if (value.is_object()) {
      expect_preview_matches(value, written[key], where + key + ".");
    } else if (key == "experimental_bearer_token") {
      EXPECT_EQ(value, "（已隐藏）");
      EXPECT_EQ(written[key], kKey);
    } else {
      EXPECT_EQ(value, written[key]) << where << key;
    }
  }
}

TEST(ConfigureCodexDriver, RelayChannelWithTheModelCatalog) {
  Home home;
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  write_bytes(home.config, kUserFile);
  // The preview runs first, on the untouched user file, and is still expected to match what the
  // later commands write. The file is read after all three, so it shows the result of the second
  // configure.
  auto answers = home.run({preview(relay.http()), configure(relay.http(), kKey), configure(relay.http(), "")});
  ASSERT_EQ(answers[2]["ok"], true) << answers[2].dump();
  ASSERT_EQ(answers[3]["ok"], true) << answers[3].dump();  // the stored key of the same address
  const Json& value = answers[2]["value"];
  EXPECT_EQ(value["file"], home.config.string());
  EXPECT_TRUE(fs::is_directory(home.data / "backups" / value["backupId"].get<std::string>()));

  const std::string written = read_bytes(home.config);
  // User content stays byte for byte.
  EXPECT_NE(written.find("[mcp_servers.docs]\r\ncommand = \"npx\" # keep\r\nargs = [\"-y\", \"docs\"]\r\n\r\n"
                         "[profiles.fast]\r\nmodel = \"o4-mini\"\r\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("env_key"), std::string::npos);
  // Only the value is replaced: the trailing comment and the CRLF of the old line stay, even
  // though the comment was written for the earlier model.
  EXPECT_NE(written.find("model = \"gpt-5\" # old\r\n"), std::string::npos);
  const fs::path catalog = home.config.parent_path() / "models_cache_lum.json";
  EXPECT_EQ(read_json(read_bytes(catalog)).value(), model_list());
  // The user's file named no catalog, and the record still reads null after the second configure,
  // when the file already named the program's own.
  EXPECT_EQ(read_bytes(home.config.parent_path() / "models_cache_lum.previous.json"), "null");

  // The preview shows what configure wrote, with the key masked.
  ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
  const std::string shown_text = answers[1]["value"].get<std::string>();
  EXPECT_EQ(shown_text.find(kKey), std::string::npos);
  Json shown = toml::to_json(toml::Document::parse(shown_text).value());
  Json stored = toml::to_json(toml::Document::parse(written).value());
  expect_preview_matches(shown, stored);
  EXPECT_EQ(shown["model_catalog_json"], catalog.string());
  // The version read from the fake program travels in the query of the model list request, so the
  // relay can answer for that version.
  const std::string query = relay.requests_for("/v1/models").at(0)["query"].dump();
  EXPECT_NE(query.find("0.150.0"), std::string::npos) << query;
}

// A configuration written with a UTF-8 byte order mark (as Windows tools
// do) is configured with the mark kept first, and restored byte for byte.
TEST(ConfigureCodexDriver, AByteOrderMarkIsKeptThroughConfigureAndRestore) {
  Home home;
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  const std::string original = std::string("\xEF\xBB\xBF") + kUserFile;
  write_bytes(home.config, original);
  auto answers = home.run({preview(relay.http()), configure(relay.http(), kKey)});
  ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
  ASSERT_EQ(answers[2]["ok"], true) << answers[2].dump();
  const std::string written = read_bytes(home.config);
  // The mark must be followed directly by the user's first comment. In the literal, the hex escape
  // ends at the # sign, which is no hex digit.
  EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF# my settings\r\nmodel = \"gpt-5\" # old\r\n")) << written;
  // The search starts at position 1 to pass over the leading mark, so a hit would be a second mark
  // further in.
  EXPECT_EQ(written.find("\xEF\xBB\xBF", 1), std::string::npos);
  EXPECT_EQ(toml::Document::parse(written).value().find({"model"}).as_string(), "gpt-5");

  const std::string id = answers[2]["value"]["backupId"].get<std::string>();
  // The scripted dialog answer confirms the restore and takes no id, so the restore itself is
  // answer 1.
  testing::DriverRun restore = testing::run_driver(home.root, home.home,
                                                   {Json{{"dialogAnswers", {true}}}, testing::cmd("restore", {{"id", id}})});
  ASSERT_EQ(restore.answers[1]["ok"], true) << restore.answers[1].dump();
  EXPECT_EQ(read_bytes(home.config), original);
}

TEST(ConfigureCodexDriver, RefusedModelListStillConfigures) {
  // Both statuses mean that the relay refused the key for its list. Each gets a new home and
  // relay, so a catalog left by one could not hide a failure in the other.
  for (int status : {401, 403}) {
    Home home;
    testing::MockRelay relay;
    relay.route("/v1/models", Json{{"status", status}, {"body_json", {{"error", "no"}}}});
    auto answers = home.run({configure(relay.http(), kKey)});
    ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
    EXPECT_TRUE(answers[1]["value"].contains("backupId"));
    EXPECT_FALSE(fs::exists(home.config.parent_path() / "models_cache_lum.json"));
    // With no catalog file written, the configuration must not name one either, or it would point
    // Codex at a file that does not exist.
    EXPECT_EQ(read_bytes(home.config).find("model_catalog_json"), std::string::npos);
  }
}

TEST(ConfigureCodexDriver, OfficialChannelFetchesNothing) {
  Home home;
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  write_bytes(home.config, "[model_providers.custom]\nname = \"mine\"\nrequest_max_retries = 4\n");
  // The preview comes second and passes no channel, so what it shows about the provider has to
  // come from the file that configure just wrote.
  auto answers = home.run({configure(relay.http(), kKey, {{"modelChannel", "official"}, {"speed", "fast"}}),
                           preview(relay.http())});
  ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
  // The relay would have answered with a full list, so the absence of requests shows that the
  // official channel never asks for it.
  EXPECT_TRUE(relay.requests_for("/v1/models").empty());
  auto doc = toml::Document::parse(read_bytes(home.config)).value();
  EXPECT_EQ(doc.get_string({"model_provider"}), "openai");
  // The custom table is updated in place: the user's retry count survives beside the new key,
  // although model_provider now selects openai.
  EXPECT_EQ(doc.find({"model_providers", "custom", "request_max_retries"}).as_integer(), 4);
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "experimental_bearer_token"}), kKey);
  EXPECT_EQ(doc.get_string({"service_tier"}), "fast");
  EXPECT_FALSE(fs::exists(home.config.parent_path() / "models_cache_lum.json"));
  // The file now says official: the preview keeps "openai" and shows the speed.
  const std::string shown = answers[2]["value"].get<std::string>();
  EXPECT_NE(shown.find("model_provider = \"openai\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("service_tier = \"fast\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("fast_mode = true"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("model_catalog_json"), std::string::npos) << shown;
}

TEST(ConfigureCodexDriver, NativeCatalogTemplateSwitchesToDiscovery) {
  Home home("0.160.0");
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  auto answers = home.run({configure(relay.http(), kKey), preview(relay.http())});
  ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
  EXPECT_TRUE(relay.requests_for("/v1/models").empty());
  auto doc = toml::Document::parse(read_bytes(home.config)).value();
  // For this version the file holds the address of the list in place of a downloaded copy, which
  // is why the relay saw no request above.
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "model_catalog_url"}), relay.http("/v1/models"));
  EXPECT_EQ(doc.find({"features", "api_key_model_discovery"}).as_bool(), true);
  // The record keeps the earlier values of the settings that discovery takes over. This test
  // writes no configuration beforehand, so all three previous values are null.
  EXPECT_EQ(read_bytes(home.config.parent_path() / "config.native.previous.json"),
            "{\"provider\":\"custom\",\"url\":\"" + relay.http("/v1/models") +
                "\",\"previous_url\":null,\"previous_feature\":null,\"previous_catalog\":null}");
  const std::string shown = answers[2]["value"].get<std::string>();
  EXPECT_EQ(shown.find("model_catalog_json"), std::string::npos) << shown;
  EXPECT_NE(shown.find("model_catalog_url"), std::string::npos) << shown;
}

TEST(ConfigureCodexDriver, RefusalsLeaveTheFileAsItWas) {
  // Each row is a starting file and one command that must be refused with the given message. A
  // null version means no codex program in the home.
  struct Case {
    const char* codex_version;
    std::string file;
    Json command;
    const char* message;
  } cases[] = {
      {nullptr, "a = 1\n", configure("https://relay.example", kKey), "未识别到内核版本，请先选择 Codex 版本。"},
      {"0.150.0", "[model_providers.custom]\nbase_url = \"https://stored.example\"\n",
       configure("https://relay.example", ""), "请输入此地址对应的密钥。"},
      {"0.150.0", "profile = \"work\"\n", configure("http://127.0.0.1:9", kKey),
       "检测到默认 profile，请选择对应的 .config.toml 文件。"},
      {"0.150.0", "features = \"x\"\n", configure("http://127.0.0.1:9", kKey, {{"speed", "fast"}}),
       "配置字段类型冲突，请先检查原文件。"},
      {"0.150.0", "a = 1\n", preview("not a url"), "请输入有效的 API 地址。"},
      {"0.150.0", "a = 1\n", preview("https://relay.example", {{"model", "bad model"}}), "请选择有效的模型。"},
  };
  for (const Case& c : cases) {
    Home home(c.codex_version);
    write_bytes(home.config, c.file);
    auto answers = home.run({c.command});
    EXPECT_EQ(answers[1]["ok"], false) << c.message;
    EXPECT_EQ(answers[1]["error"], c.message) << answers[1].dump();
    // Comparing the bytes shows that a refusal comes before any write, so the user is never left
    // with a half-changed configuration.
    EXPECT_EQ(read_bytes(home.config), c.file);
    EXPECT_FALSE(fs::exists(home.config.parent_path() / "models_cache_lum.json"));
  }
  // preview does not refuse a profile file; it only shows the keys.
  Home home;
  write_bytes(home.config, "profile = \"work\"\n");
  auto answers = home.run({preview("https://relay.example")});
  EXPECT_EQ(answers[1]["ok"], true) << answers[1].dump();
}

// The mask drops the file type bits and keeps the permission bits, so the result compares directly
// with 0600. If stat fails, the zeroed structure gives mode 0, which no caller here accepts.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A file that was readable by everyone must not stay so once it holds a key:
// configure of both tools and a restore over such files leave them 0600.
TEST(ConfigureCodexDriver, FilesGivenAKeyEndOwnerOnly) {
  Home home;
  testing::MockRelay relay;
  relay.route("/v1/models", Json{{"body_json", model_list()}});
  fs::create_directories(home.settings.parent_path());
  for (const fs::path& file : {home.config, home.settings}) {
    write_bytes(file, file == home.config ? "approval_policy = \"never\"\n" : "{}");
    // Set outright because the mode of a new file follows the umask of the test process.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  }
  auto answers = home.run({configure(relay.http(), kKey),
                           testing::cmd("configure", {{"tool", "claude"},
                                                      {"connection", {{"baseUrl", "https://relay.example"},
                                                                      {"apiKey", kKey},
                                                                      {"model", "m-1"}}},
                                                      {"keepOfficialLogin", false}})});
  ASSERT_EQ(answers[1]["ok"], true) << answers[1].dump();
  ASSERT_EQ(answers[2]["ok"], true) << answers[2].dump();
  EXPECT_NE(read_bytes(home.config).find(kKey), std::string::npos);
  EXPECT_NE(read_bytes(home.settings).find(kKey), std::string::npos);
  EXPECT_EQ(mode_of(home.config), 0600u);
  EXPECT_EQ(mode_of(home.settings), 0600u);

  // A restore puts back bytes that may hold a key: the same rule.
  const std::string backup_id = answers[1]["value"]["backupId"].get<std::string>();
  // configure left the file at 0600, so it is opened to everyone again below; otherwise the check
  // at the end would pass without restore doing anything.
  write_bytes(home.config, "model = \"x\"\n");
  ASSERT_EQ(::chmod(home.config.c_str(), 0644), 0);
  auto restored = home.run({Json{{"dialogAnswers", {true}}}, testing::cmd("restore", {{"id", backup_id}})});
  ASSERT_EQ(restored[1]["ok"], true) << restored[1].dump();
  // The backup holds the bytes from before configure, so the key is gone from the restored file.
  // The owner-only mode applies all the same and does not depend on finding a key in it.
  EXPECT_EQ(read_bytes(home.config), "approval_policy = \"never\"\n");
  EXPECT_EQ(mode_of(home.config), 0600u);
}

}  // namespace
}  // namespace lumivane
