// The Claude desktop gateway configuration: the four documents edited key by
// key, written as one change with its record, rolled back newest first, and
// read back as the status.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "claude/desktop_models.h"
#include "claude/desktop_revision.h"
#include "claude/desktop_status.h"
#include "claude/desktop_write.h"
#include "common/file_faults.h"
#include "common/temp_dir.h"
#include "rules/api_key_rule.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Exercises the configure, rollback and status calls of the Claude desktop gateway against real
// files in a temporary folder. A fixture holds one valid connection and option set, and its
// helpers apply them, capture the four files and list the records. Tests seed files, change one
// input or slip in a fault through a replaced file call or the before-write hook, then compare
// bytes with a snapshot taken earlier. File indexes carry meaning throughout: 0 is the profile, 1
// the library index, 2 the 3p app configuration and 3 the main app configuration. Status tests
// compare the whole JSON text, including a revision computed separately from the files.
constexpr char kKey[] = "sk-desktop-0123456789abcdef";
const std::string kId(kLibraryEntryId);

const std::string kFreshProfile = R"({
  "inferenceProvider": "gateway",
  "inferenceCredentialKind": "static",
  "inferenceGatewayBaseUrl": "https://relay.example/api",
  "inferenceGatewayApiKey": "sk-desktop-0123456789abcdef",
  "inferenceGatewayAuthScheme": "bearer",
  "inferenceModels": [
    {
      "name": "claude-opus-4-1",
      "supports1m": true
    },
    {
      "name": "claude-sonnet-4-6",
      "supports1m": true
    }
  ],
  "modelDiscoveryEnabled": true,
  "modelPrefer1mContext": true,
  "coworkEgressAllowedHosts": [],
  "builtinBrowserEnabled": true,
  "builtinBrowserBlockedDomains": [],
  "builtinBrowserDefaultDomainPolicy": "block"
}
)";
// The entry's id and appliedId must be the same value: the first names the profile in the library,
// the second selects it.
const std::string kFreshIndex = "{\n  \"entries\": [\n    {\n      \"id\": \"" + kId +
                                "\",\n      \"name\": \"Lumivane\"\n    }\n  ],\n  \"appliedId\": \"" + kId + "\"\n}\n";
const std::string kFreshAppConfig = "{\n  \"deploymentMode\": \"3p\"\n}\n";

class DesktopConfig : public ::testing::Test {
 public:
  // The trailing "/v1/" is deliberate: a fresh configure has to reduce it to the address in
  // kFreshProfile. Tests change these members in place, so those that loop over cases set them
  // again for each one.
  DesktopConnection connection{"https://relay.example/api/v1/", kKey, "claude-sonnet-4-6"};
  ClaudeDesktopOptions options{true, true, false, {"claude-opus-4-1"}};

  // Passes no revision, so the stale-revision refusal does not come into play. The test for that
  // refusal calls apply_claude_desktop_config itself.
  Status apply(const DesktopWriteOptions& write = {}) {
    return apply_claude_desktop_config(paths, connection, options, std::nullopt, write);
  }
  // Takes the path from the code under test, so index i here means the same file as the index
  // given to before_write.
  fs::path file(std::size_t i) const { return list_claude_desktop_config_paths(paths)[i]; }
  std::vector<fs::path> records() const {
    std::vector<fs::path> out;
    // A missing folder counts as no records, since directory_iterator would throw on it. A refused
    // apply may never have created the folder.
    if (!fs::exists(paths.records_dir)) return out;
    for (const auto& entry : fs::directory_iterator(paths.records_dir)) out.push_back(entry.path());
    return out;
  }
  // The four files' bytes, "-" for a missing file.
  std::vector<std::string> snapshot() const {
    std::vector<std::string> out;
    // The "-" mark keeps a missing file apart from an empty one, so a rollback that left an empty
    // file where there had been none would show as a difference.
    for (std::size_t i = 0; i < 4; ++i) out.push_back(fs::exists(file(i)) ? read_bytes(file(i)) : "-");
    return out;
  }
  void write_file(std::size_t i, const std::string& text) {
    fs::create_directories(file(i).parent_path());
    write_bytes(file(i), text);
  }
  // desktop_files_revision of the files as they are now.
  std::string files_revision() const {
    // A missing file must come back as a value here, not an error, because the status test calls
    // this before any file exists. Index 2 is left out, as the status does not depend on it.
    auto bytes = [&](std::size_t i) { return read_config_file(file(i)).value(); };
    return desktop_files_revision(bytes(0), bytes(1), bytes(3));
  }
  std::string failure(const DesktopWriteOptions& write = {}) {
    Status result = apply(write);
    EXPECT_FALSE(result.has_value());
    // The check above does not stop the test, so an unexpected success still has to return
    // something. This text matches no expected message and makes the caller's comparison fail
    // readably.
    return result ? std::string("(success)") : result.error();
  }

  // Must stay declared before paths, whose initializer uses it: members are initialized in
  // declaration order.
  TempDir temp;
  // The records live under data, apart from the configuration under local. Removing local between
  // cases therefore clears the four files but keeps any record an earlier case wrote.
  ClaudeDesktopPaths paths{temp / "local/Claude", temp / "local/Claude-3p", temp / "data/claude-desktop/backups"};
};

TEST_F(DesktopConfig, FreshConfigureWritesTheFourDocumentsAndOneRecord) {
  ASSERT_TRUE(apply().has_value());
  EXPECT_EQ(snapshot(), (std::vector<std::string>{kFreshProfile, kFreshIndex, kFreshAppConfig, kFreshAppConfig}));

  const auto written = records();
  ASSERT_EQ(written.size(), 1u);
  struct stat status {};
  ASSERT_EQ(::stat(written[0].c_str(), &status), 0);
  // The record holds the full new profile, API key included, so both it and the profile must be
  // readable by the owner alone, and the folder closed to others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(paths.records_dir.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file(0).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::string stem = written[0].stem().string();
  EXPECT_EQ(stem.size(), 36u);
  EXPECT_EQ(written[0].extension(), ".json");
  const std::string record = read_bytes(written[0]);
  Json expected = Json::object();
  expected["paths"] = {file(0).string(), file(1).string(), file(2).string(), file(3).string()};
  // A null stands for a file that did not exist, which tells it apart from a file with empty text.
  // The comparison below is on the compact dump, so the order paths, before, after is fixed too.
  expected["before"] = {nullptr, nullptr, nullptr, nullptr};
  expected["after"] = {kFreshProfile, kFreshIndex, kFreshAppConfig, kFreshAppConfig};
  EXPECT_EQ(record, expected.dump());
}

// Seeds each file with foreign keys and odd entries. Keys already present are updated where they
// stand, and missing ones are appended in the order of a fresh profile, so "theme" stays first and
// "z" stays ahead of inferenceCredentialKind.
TEST_F(DesktopConfig, UserKeysKeepTheirPlaceAndOnlyNamedValuesChange) {
  write_file(0, R"({"theme":"dark","inferenceModels":[{"name":"x"}],"inferenceProvider":"other","z":{"deep":[1,2]}})");
  write_file(1, R"({"appliedId":"other","entries":[{"id":"a","name":"A"},7,{"id":3},{"name":"old","id":")" + kId +
                    R"(","pinned":true}],"extra":"kept"})");
  write_file(2, R"({"deploymentMode":"1p","mcpServers":{"fs":{"command":"npx"}},"ünïcode":"✓"})");
  write_file(3, R"({"globalShortcut":"Ctrl+Space","deploymentMode":"1p"})");
  options = {false, false, true, {}};
  ASSERT_TRUE(apply().has_value());

  auto profile = read_json(read_bytes(file(0)));
  ASSERT_TRUE(profile.has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : profile->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"theme", "inferenceModels", "inferenceProvider", "z",
                                            "inferenceCredentialKind", "inferenceGatewayBaseUrl",
                                            "inferenceGatewayApiKey", "inferenceGatewayAuthScheme",
                                            "modelDiscoveryEnabled", "modelPrefer1mContext",
                                            "coworkEgressAllowedHosts", "builtinBrowserEnabled",
                                            "builtinBrowserBlockedDomains", "builtinBrowserDefaultDomainPolicy"}));
  EXPECT_EQ((*profile)["z"].dump(), R"({"deep":[1,2]})");
  // The model list is replaced whole, not merged: the seeded "x" is gone. With no extra models,
  // only the connection's model remains, and without the 1M option it carries no supports1m key.
  EXPECT_EQ((*profile)["inferenceModels"].dump(), R"([{"name":"claude-sonnet-4-6"}])");
  EXPECT_EQ((*profile)["coworkEgressAllowedHosts"].dump(), R"(["*"])");
  EXPECT_EQ((*profile)["builtinBrowserDefaultDomainPolicy"], "allow");
  // The entry is found by its id, not its name or position. Its name changes from "old" to
  // "Lumivane" while "pinned" stays, and the number 7 and the entry with a numeric id pass through
  // untouched.
  EXPECT_EQ(read_json(read_bytes(file(1)))->dump(),
            R"({"appliedId":")" + kId + R"(","entries":[{"id":"a","name":"A"},7,{"id":3},{"name":"Lumivane","id":")" +
                kId + R"(","pinned":true}],"extra":"kept"})");
  // Compared as bytes because parsing would hide two rules: the text is laid out again with
  // two-space indentation, and non-ASCII characters are written as themselves, not as escapes.
  EXPECT_EQ(read_bytes(file(2)),
            "{\n  \"deploymentMode\": \"3p\",\n  \"mcpServers\": {\n    \"fs\": {\n      \"command\": \"npx\"\n    }\n  "
            "},\n  \"ünïcode\": \"✓\"\n}\n");
  EXPECT_EQ(read_json(read_bytes(file(3)))->dump(), R"({"globalShortcut":"Ctrl+Space","deploymentMode":"3p"})");

  // Applying the same again rewrites the same texts and adds a second record.
  const auto first = snapshot();
  ASSERT_TRUE(apply().has_value());
  EXPECT_EQ(snapshot(), first);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(DesktopConfig, RefusedInputWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(DesktopConfig&)> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"extra model outside the family", [](DesktopConfig& t) { t.options.models = {"claude-opus-4", "gpt-5"}; },
       std::string(kNotClaudeDesktopModelMessage)},
      {"bad model before bad address",
       [](DesktopConfig& t) {
         // Both values are bad on purpose. The expected message is the one about the model, which
         // pins down that the model is checked before the address.
         t.connection.model = "bad model";
         t.connection.base_url = "ftp://x";
       },
       "请选择有效的模型。"},
      {"201 distinct models",
       [](DesktopConfig& t) {
         // The loop's reset has already put claude-opus-4-1 in the list, so these 200 names make
         // 201 in the list alone, one past the 200 that the next test shows to be accepted.
         for (int i = 0; i < 200; ++i) t.options.models.push_back("claude-opus-4-" + std::to_string(i + 100));
       },
       std::string(kTooManyDesktopModelsMessage)},
      {"bad address", [](DesktopConfig& t) { t.connection.base_url = "relay.example"; }, "请输入有效的 API 地址。"},
      {"bad key", [](DesktopConfig& t) { t.connection.api_key = "sk-short"; }, "请提供有效的 API 密钥"},
      {"no key and none stored", [](DesktopConfig& t) { t.connection.api_key = " \t"; }, "请输入 API 密钥。"},
      {"no key, a stored number",
       [](DesktopConfig& t) {
         // An empty key asks for the stored one to be reused. A stored value that is not text
         // counts as no key at all, hence the request to enter one rather than the message about
         // an invalid key.
         t.connection.api_key = "";
         t.write_file(0, R"({"inferenceGatewayApiKey":12})");
       },
       "请输入 API 密钥。"},
      {"no key, a blank stored key for this address",
       [](DesktopConfig& t) {
         t.connection.api_key = "";
         // Blank text, unlike a number, does count as a stored key. The address matches, so the
         // refusal comes from the key's content and the message is the one for an invalid key.
         t.write_file(0, R"({"inferenceGatewayBaseUrl":"https://relay.example/api","inferenceGatewayApiKey":"   "})");
       },
       "请提供有效的 API 密钥"},
      // A stored key goes only to the address it is stored with.
      {"no key, the stored key belongs to another address",
       [](DesktopConfig& t) {
         t.connection.api_key = "";
         t.write_file(0, R"({"inferenceGatewayBaseUrl":"https://other.example","inferenceGatewayApiKey":")" +
                             std::string(kKey) + R"("})");
       },
       std::string(kKeyForThisAddressMessage)},
      {"no key, the stored key belongs to the host without the path",
       [](DesktopConfig& t) {
         t.connection.api_key = " ";
         t.write_file(0, R"({"inferenceGatewayBaseUrl":"https://relay.example","inferenceGatewayApiKey":"v10:QQ=="})");
       },
       std::string(kKeyForThisAddressMessage)},
      {"no key, a stored key without an address",
       [](DesktopConfig& t) {
         t.connection.api_key = "";
         t.write_file(0, R"({"inferenceGatewayApiKey":"v10:QQ=="})");
       },
       std::string(kKeyForThisAddressMessage)},
      {"no key, a stored key under an address the rule refuses",
       [](DesktopConfig& t) {
         t.connection.api_key = "";
         t.write_file(0, R"({"inferenceGatewayBaseUrl":"relay.example/api","inferenceGatewayApiKey":"v10:QQ=="})");
       },
       std::string(kKeyForThisAddressMessage)},
      {"profile with a BOM", [](DesktopConfig& t) { t.write_file(0, "\xEF\xBB\xBF{}"); },
       std::string(kDesktopConfigNotJsonMessage)},
      {"empty index", [](DesktopConfig& t) { t.write_file(1, ""); }, std::string(kDesktopConfigNotJsonMessage)},
      {"array app configuration", [](DesktopConfig& t) { t.write_file(3, "[]"); },
       std::string(kDesktopConfigNotObjectMessage)},
      {"entries an object", [](DesktopConfig& t) { t.write_file(1, R"({"entries":{}})"); },
       std::string(kLibraryEntriesNotArrayMessage)},
      {"entries a text", [](DesktopConfig& t) { t.write_file(1, R"({"entries":"x"})"); },
       std::string(kLibraryEntriesNotArrayMessage)},
      {"a link in place of a file",
       [](DesktopConfig& t) {
         // Writing the file first creates its parent folder, which the link needs. The link points
         // at nothing, so snapshot() shows "-" for it, and a write that followed the link would
         // show up as a change.
         t.write_file(2, "{}");
         fs::remove(t.file(2));
         fs::create_symlink(t.temp / "elsewhere.json", t.file(2));
       },
       "配置必须是普通文件，不支持符号链接。"},
      {"profile over 2 MB", [](DesktopConfig& t) { t.write_file(0, "{\"pad\":\"" + std::string(2'097'152, 'x') + "\"}"); },
       "配置文件超过 2 MB，请手动检查。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the configuration only. The records folder is left alone, so the check for no records
    // at the end of each case covers the earlier cases as well.
    fs::remove_all(temp / "local");
    connection = {"https://relay.example/api/v1/", kKey, "claude-sonnet-4-6"};
    options = {true, true, false, {"claude-opus-4-1"}};
    c.arrange(*this);
    // Taken after arrange, so the seeded files are the baseline and a refused apply must leave
    // even malformed ones as they were.
    const auto before = snapshot();
    EXPECT_EQ(failure(), c.message);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(records().empty());
  }
}

TEST_F(DesktopConfig, RepeatsAreDroppedBeforeCountingAndAStoredKeyIsReused) {
  // 250 names, 51 of them repeats (one the "[1m]" spelling of the
  // connection's model): 200 entries pass.
  options.models = {"claude-sonnet-4-6[1m]"};
  for (int i = 0; i < 199; ++i) options.models.push_back("claude-opus-4-" + std::to_string(i + 100));
  // Copies entries 0 to 49, which are the "[1m]" name and claude-opus-4-100 to claude-opus-4-148.
  // The distinct names stay at 200: the 199 opus names and one sonnet, which the connection's
  // model also shares.
  for (int i = 0; i < 50; ++i) options.models.push_back(options.models[static_cast<std::size_t>(i)]);
  // With the general 1M option off, only a "[1m]" suffix could ask for supports1m, which makes the
  // check on the sonnet entry below meaningful.
  options.context1m = false;
  ASSERT_TRUE(apply().has_value());
  auto profile = read_json(read_bytes(file(0)));
  ASSERT_EQ((*profile)["inferenceModels"].size(), 200u);
  // The connection's spelling came first: no supports1m for it.
  for (const Json& entry : (*profile)["inferenceModels"]) {
    if (entry["name"] == "claude-sonnet-4-6") {
      EXPECT_FALSE(entry.contains("supports1m"));
    }
  }

  // The stored key goes back byte for byte, blanks and all; its address
  // counts as the same in another spelling.
  connection.api_key = "";
  // Replaces the profile written by the first apply. The "/v1/" ending is reduced before
  // comparing, so this address matches the connection's and the stored key may be used.
  write_file(0, R"({"inferenceGatewayBaseUrl":"https://relay.example/api/v1/",)"
                R"("inferenceGatewayApiKey":"  sk-stored-0123456789abc "})");
  ASSERT_TRUE(apply().has_value());
  EXPECT_EQ((*read_json(read_bytes(file(0))))["inferenceGatewayApiKey"], "  sk-stored-0123456789abc ");
}

TEST_F(DesktopConfig, AnEmptyKeyReusesAStoredKeyThatTheKeyRuleCannotRead) {
  // Claude may keep the key encrypted: the stored text is written back as it
  // is, and the status then has a key that it cannot show.
  const char* stored_keys[] = {"v10:QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "sk-short", R"(djEwOrG/\u00e9\u4e2d\t==)"};
  for (const char* stored : stored_keys) {
    SCOPED_TRACE(stored);
    fs::remove_all(temp / "local");
    write_file(0, std::string(R"({"inferenceGatewayBaseUrl":"https://relay.example/api","inferenceGatewayApiKey":")") +
                      stored + R"("})");
    auto fixture = read_json(read_bytes(file(0)));
    ASSERT_TRUE(fixture.has_value());
    // The expected value is taken from the parsed file, not the literal above, because the JSON
    // escapes in the third case turn into characters when read.
    const auto expected = (*fixture)["inferenceGatewayApiKey"].get<std::string>();
    connection.api_key = "";
    ASSERT_TRUE(apply().has_value());
    auto profile = read_json(read_bytes(file(0)));
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ((*profile)["inferenceGatewayApiKey"], expected);
    EXPECT_EQ((*profile)["inferenceGatewayBaseUrl"], "https://relay.example/api");
    auto status = read_claude_desktop_status(paths);
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ((*status)["hasKey"], true);
    EXPECT_EQ((*status)["apiKey"], nullptr);
  }
}

// A file call that fails on the rename onto one target.
class FailRenameOnto : public PosixFileOps {
 public:
  explicit FailRenameOnto(fs::path target) : target_(std::move(target)) {}
  // Fails the way the system call does, with -1 and errno set, and passes other targets to the
  // real rename. Rollback of the other files can therefore still succeed.
  int rename(const char* from, const char* to) const override {
    if (to == target_.string()) {
      errno = EIO;
      return -1;
    }
    return PosixFileOps::rename(from, to);
  }

 private:
  fs::path target_;
};

// The write lands, then another program replaces the file at once.
class OverwrittenAfterRename : public PosixFileOps {
 public:
  explicit OverwrittenAfterRename(fs::path target) : target_(std::move(target)) {}
  int rename(const char* from, const char* to) const override {
    // The real rename runs first and its result is returned, so the writer is told of success.
    // Only reading the file back can reveal the different text.
    const int result = PosixFileOps::rename(from, to);
    if (to == target_.string()) write_bytes(target_, "{\"other\":true}");
    return result;
  }

 private:
  fs::path target_;
};

// Fails each file in turn. With file 2 failing, files 0 and 1 have already been written and must
// be undone: restored to their seeds when they existed, removed when they did not.
TEST_F(DesktopConfig, AFailedWriteRollsBackEarlierFilesNewestFirst) {
  const std::vector<std::string> seeds = {R"({"a":1})", R"({"entries":[]})", R"({"b":2})", R"({"c":3})"};
  for (std::size_t failing = 0; failing < 4; ++failing) {
    // Half the runs start with files, half without.
    for (bool existing : {true, false}) {
      SCOPED_TRACE("file " + std::to_string(failing) + (existing ? " over existing files" : " over none"));
      // Clears the records along with the configuration, so the single record expected below
      // belongs to this run alone.
      fs::remove_all(temp.path());
      fs::create_directories(temp.path());
      if (existing) {
        for (std::size_t i = 0; i < 4; ++i) write_file(i, seeds[i]);
      }
      const auto before = snapshot();
      FailRenameOnto ops(file(failing));
      EXPECT_EQ(failure({.ops = &ops, .before_write = {}}), "无法原子写入配置文件，已保留原文件。");
      EXPECT_EQ(snapshot(), before);
      // The record is written before the files and stays after a rollback, so even a failure on
      // file 0 leaves one behind.
      EXPECT_EQ(records().size(), 1u);
      EXPECT_FALSE(testing::has_temporary_files(temp / "local"));
    }
  }
}

// Uses the before-write hook to change one file after it was read but before it is replaced. Both
// directions matter: a file that appears where none was read, and one that vanishes.
TEST_F(DesktopConfig, AFileChangedBetweenReadAndWriteIsAConflict) {
  for (std::size_t changed = 0; changed < 4; ++changed) {
    for (bool created : {true, false}) {
      SCOPED_TRACE("file " + std::to_string(changed) + (created ? " created" : " deleted"));
      fs::remove_all(temp.path());
      fs::create_directories(temp.path());
      if (!created) {
        for (std::size_t i = 0; i < 4; ++i) write_file(i, "{}");
      }
      const auto before = snapshot();
      std::string outside;
      DesktopWriteOptions write;
      write.before_write = [&](std::size_t i) {
        if (i != changed) return;
        if (created) {
          write_file(i, R"({"fromTheApp":true})");
        } else {
          fs::remove(file(i));
        }
        outside = fs::exists(file(i)) ? read_bytes(file(i)) : "-";
      };
      EXPECT_EQ(failure(write), std::string(kDesktopConfigChangedMessage));
      auto after = snapshot();
      EXPECT_EQ(after[changed], outside);  // the other program's change stays
      // Puts the old value back for the changed file only, so one comparison proves that the other
      // three were restored or never touched.
      after[changed] = before[changed];
      EXPECT_EQ(after, before);
      EXPECT_EQ(records().size(), 1u);
    }
  }
}

TEST_F(DesktopConfig, AFileThatDoesNotReadBackIsPutBackOrReported) {
  for (std::size_t overwritten = 0; overwritten < 4; ++overwritten) {
    SCOPED_TRACE("file " + std::to_string(overwritten));
    fs::remove_all(temp.path());
    fs::create_directories(temp.path());
    OverwrittenAfterRename ops(file(overwritten));
    // The overwritten file holds a third text: it is left, and said so.
    EXPECT_EQ(failure({.ops = &ops, .before_write = {}}), std::string(kDesktopPartialRollbackMessage));
    for (std::size_t i = 0; i < 4; ++i) {
      // With file 2 overwritten, files 0 and 1 were created and are removed again, and file 3 was
      // never reached. Only the file holding the foreign text remains.
      EXPECT_EQ(fs::exists(file(i)), i == overwritten) << i;
    }
    EXPECT_EQ(read_bytes(file(overwritten)), "{\"other\":true}");
    EXPECT_EQ(records().size(), 1u);
  }
}

TEST_F(DesktopConfig, ARollbackThatMeetsAnotherProgramsChangeLeavesItAndGoesOn) {
  for (std::size_t i = 0; i < 4; ++i) write_file(i, "{}");
  FailRenameOnto ops(file(3));
  DesktopWriteOptions write{.ops = &ops, .before_write = {}};
  // By the time the hook runs for file 3, files 0 to 2 are written. It alters file 1, then the
  // rename onto file 3 fails. Rollback restores file 2, leaves file 1 because it no longer holds
  // the written text, and still goes on to file 0.
  write.before_write = [&](std::size_t i) {
    if (i == 3) write_bytes(file(1), R"({"touched":1})");
  };
  EXPECT_EQ(failure(write), std::string(kDesktopPartialRollbackMessage));
  EXPECT_EQ(snapshot(), (std::vector<std::string>{"{}", R"({"touched":1})", "{}", "{}"}));
}

TEST_F(DesktopConfig, StatusReadsWhatWasConfigured) {
  auto empty = read_claude_desktop_status(paths);
  ASSERT_TRUE(empty.has_value()) << empty.error();
  // With no files at all the status is still a success, and discovery and the 1M context read as
  // on while website access reads as off.
  EXPECT_EQ(empty->dump(), R"({"profilePath":")" + file(0).string() +
                               R"(","configured":false,"models":[],"baseUrl":null,"model":null,"hasKey":false,)"
                               R"("apiKey":null,"modelDiscovery":true,"context1m":true,"allowAllWebsites":false,)"
                               R"("revision":")" + files_revision() + R"("})");

  options.allow_all_websites = true;
  ASSERT_TRUE(apply().has_value());
  auto status = read_claude_desktop_status(paths);
  ASSERT_TRUE(status.has_value()) << status.error();
  // The reported model is the first in the stored list, claude-opus-4-1, not the claude-sonnet-4-6
  // given as the connection's model.
  EXPECT_EQ(status->dump(),
            R"({"profilePath":")" + file(0).string() +
                R"(","configured":true,"models":["claude-opus-4-1","claude-sonnet-4-6"],)"
                R"("baseUrl":"https://relay.example/api","model":"claude-opus-4-1","hasKey":true,)"
                R"("apiKey":"sk-desktop-0123456789abcdef","modelDiscovery":true,"context1m":true,)"
                R"("allowAllWebsites":true,"revision":")" + files_revision() + R"("})");
}

TEST_F(DesktopConfig, StatusRevisionChangesWithEachFileItReads) {
  auto revision = [&] {
    auto status = read_claude_desktop_status(paths);
    EXPECT_TRUE(status.has_value()) << status.error();
    // On failure this yields a null value, which the is_string check below turns into a clear stop
    // for the first reading.
    return status ? (*status)["revision"] : Json();
  };
  std::vector<Json> seen = {revision()};
  ASSERT_TRUE(seen[0].is_string());
  EXPECT_EQ(revision(), seen[0]) << "the same files give the same revision";
  // Each file goes from missing to "{}", so the revision has to tell an absent file from an empty
  // object. Comparing with every earlier value also rules out a return to an old revision.
  for (std::size_t i : {0, 1, 3}) {
    write_file(i, "{}");
    const Json now = revision();
    for (const Json& earlier : seen) EXPECT_NE(now, earlier) << "file " << i;
    seen.push_back(now);
  }
  write_file(0, R"({"inferenceModels":[]})");
  EXPECT_NE(revision(), seen.back()) << "a profile edited in place";
  seen.push_back(revision());
  write_file(2, R"({"deploymentMode":"1p"})");
  EXPECT_EQ(revision(), seen.back()) << "the 3p app configuration is not read";
}

TEST_F(DesktopConfig, AStaleRevisionWritesNothingAndNoRecord) {
  for (std::size_t i = 0; i < 4; ++i) write_file(i, "{}");
  const std::string read = read_claude_desktop_status(paths).value()["revision"].get<std::string>();
  // Changes the index after the revision was read, as another program might between showing the
  // status and saving.
  write_file(1, R"({"entries":[]})");
  const std::vector<std::string> before = snapshot();
  Status refused = apply_claude_desktop_config(paths, connection, options, read);
  ASSERT_FALSE(refused.has_value());
  // This is a different message from the one for a change found during writing. The check comes
  // before the record is made, so unlike that conflict it leaves none behind.
  EXPECT_EQ(refused.error(), kConfigChangedMessage);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(records().empty());

  const std::string fresh = read_claude_desktop_status(paths).value()["revision"].get<std::string>();
  Status applied = apply_claude_desktop_config(paths, connection, options, fresh);
  ASSERT_TRUE(applied.has_value()) << applied.error();
  EXPECT_EQ(records().size(), 1u);
  EXPECT_NE(read_bytes(file(0)).find(kKey), std::string::npos);
}

TEST_F(DesktopConfig, StatusTable) {
  struct Case {
    const char* profile;
    const char* index;
    const char* main_config;
    const char* third_party_config;
    const char* expected;  // the keys after profilePath
  };
  const std::string id = kId;
  // Configured needs both the applied id in the index and "3p" in the main configuration. The
  // first row has "3p" only in the other app file and the second has no index, so both are false;
  // the third is true even without an address. Values of the wrong type fall back: "no" for the 1M
  // option reads as true, and an object for the models as an empty list.
  const Case cases[] = {
      {R"({"inferenceGatewayApiKey":"sk-short","inferenceGatewayBaseUrl":"https://r.example/v1",)"
       R"("inferenceModels":[3,{"name":"m"}],"modelDiscoveryEnabled":false,"modelPrefer1mContext":"no",)"
       R"("coworkEgressAllowedHosts":["*"],"builtinBrowserEnabled":true})",
       "{}", "{}", R"({"deploymentMode":"3p"})",
       R"("configured":false,"models":["m"],"baseUrl":"https://r.example","model":null,"hasKey":true,)"
       R"("apiKey":null,"modelDiscovery":false,"context1m":true,"allowAllWebsites":true)"},
      {R"({"inferenceGatewayBaseUrl":"relay","inferenceModels":{"name":"m"},"coworkEgressAllowedHosts":["*"],)"
       R"("builtinBrowserEnabled":true,"builtinBrowserDefaultDomainPolicy":"block","inferenceGatewayApiKey":""})",
       nullptr, R"({"deploymentMode":"3p"})", "{}",
       R"("configured":false,"models":[],"baseUrl":null,"model":null,"hasKey":false,)"
       R"("apiKey":null,"modelDiscovery":true,"context1m":true,"allowAllWebsites":false)"},
      {R"({"coworkEgressAllowedHosts":["*"]})", "INDEX", R"({"deploymentMode":"3p"})", nullptr,
       R"("configured":true,"models":[],"baseUrl":null,"model":null,"hasKey":false,)"
       R"("apiKey":null,"modelDiscovery":true,"context1m":true,"allowAllWebsites":false)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    fs::remove_all(temp / "local");
    write_file(0, c.profile);
    if (c.index != nullptr) {
      // "INDEX" is a marker for an index that applies kId, since the table holds plain literals
      // and the id is only joined in here. A null leaves the file missing.
      write_file(1, std::string(c.index) == "INDEX" ? R"({"appliedId":")" + id + R"("})" : std::string(c.index));
    }
    // The table lists the main configuration before the 3p one, the reverse of their file indexes
    // 3 and 2.
    write_file(3, c.main_config);
    if (c.third_party_config != nullptr) write_file(2, c.third_party_config);
    auto status = read_claude_desktop_status(paths);
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(status->dump(), R"({"profilePath":")" + file(0).string() + "\"," + c.expected + R"(,"revision":")" +
                                  files_revision() + R"("})");
  }
  // Runs on the files left by the last row, which read well a moment ago, so the array in the
  // index is the sole reason for the refusal. A malformed file makes the whole status an error
  // instead of falling back to defaults.
  write_file(1, "[1]");
  auto refused = read_claude_desktop_status(paths);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kDesktopConfigNotObjectMessage);
}

}  // namespace
}  // namespace lumivane
