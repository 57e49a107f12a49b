/*
 * Drives the settings.json code from path choice through inspection and connection lookup to
 * configure and the guarded write. Each test works in its own temporary Home. A write compares the
 * file with the bytes its caller read, backs those bytes up, compares again, replaces or removes
 * the file and then prunes old backups. The tests step in between these stages with a clock, a
 * trash function or file operations that edit, refuse or fail. A refusal must leave the file as it
 * was, while a failed pruning turns into a warning.
 */
#include "claude/claude_code.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>

#include <string>

#include "claude/claude_settings_path.h"
#include "claude_home.h"
#include "common/backup_crashes.h"
#include "common/failed_with.h"
#include "common/file_faults.h"
#include "common/temp_dir.h"
#include "platform/file_ops.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::FaultAt;
using testing::has_temporary_files;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Passes the key check, unlike "sk-short" and "sk-bad" in the tests below.
constexpr const char* kKey = "sk-stored-key-0123456789";

struct Home : testing::ClaudeHome {
  void store(std::string_view text) {
    // The settings folder does not exist at the start, so tests that need a missing file leave
    // store uncalled.
    fs::create_directories(settings.parent_path());
    write_bytes(settings, text);
  }
  Json backups() { return list_claude_backups(paths.backups_dir).value(); }
};

std::string stored_connection(std::string_view base_url, std::string_view key) {
  return Json({{"env", {{"ANTHROPIC_BASE_URL", base_url}, {"ANTHROPIC_AUTH_TOKEN", key}}}}).dump();
}

TEST(ClaudeSettingsPath, AcceptsOnlySettingsJsonInAnExistingOrDefaultFolder) {
  Home home;
  fs::create_directories(home.root / "real/sub");
  // The request through this link and ".." comes back as the real path, with no link or dot
  // segment left, so later steps work on one spelling of the folder.
  fs::create_directory_symlink(home.root / "real", home.root / "via-link");
  // The result is the resolved path or the error message, whichever the case expects. A missing
  // parent folder is accepted for the default path alone. On Linux a backslash is an ordinary name
  // character, so "\settings.json" is another file name.
  struct Case {
    fs::path requested;
    std::string result;
  } cases[] = {
      {home.settings, home.settings.string()},  // default, folder missing
      {home.root / "via-link/sub/../sub/settings.json", (home.root / "real/sub/settings.json").string()},
      {home.root / "real/Settings.json", "请选择 settings.json 文件。"},
      {"settings.json", "请选择 settings.json 文件。"},
      {"real/settings.json", "请选择 settings.json 文件。"},
      {"\\settings.json", "请选择 settings.json 文件。"},
      {home.root / "real/settings.json/", "请选择 settings.json 文件。"},
      {home.root / "missing/settings.json", "配置目录不存在。"},
  };
  for (const Case& c : cases) {
    Result<fs::path> resolved = resolve_claude_settings_path(home.settings, c.requested);
    EXPECT_EQ(resolved ? resolved->string() : resolved.error(), c.result) << c.requested;
  }

  fs::create_directories(home.root / "real/folder-as-file/settings.json");
  write_bytes(home.root / "target.json", "{}");
  // The link's target is a readable file with valid JSON, so the refusal is due to the link
  // itself.
  fs::create_symlink(home.root / "target.json", home.root / "real/settings.json");
  for (fs::path bad : {home.root / "real/folder-as-file/settings.json", home.root / "real/settings.json"}) {
    ASSERT_FAILED_WITH(resolve_claude_settings_path(home.settings, bad), "配置必须是普通文件，不支持符号链接。");
  }
  fs::create_directories(home.root / "big");
  // The limit of 2 MB is 2 * 1024 * 1024 = 2,097,152 bytes; this is one byte more.
  write_bytes(home.root / "big/settings.json", std::string(2'097'153, ' '));
  ASSERT_FAILED_WITH(resolve_claude_settings_path(home.settings, home.root / "big/settings.json"),
                     "配置文件超过 2 MB，请手动检查。");
}

TEST(ClaudeCodeInspect, SummaryOfMissingAndStoredFiles) {
  Home home;
  // A missing file is no error: it gives empty values and the fingerprint of absence, which a
  // later configure can pass as its revision.
  Json summary = inspect_claude_settings(home.paths).value();
  EXPECT_EQ(summary.dump(),
            Json({{"file", home.settings.string()},
                  {"revision", fingerprint_contents(std::nullopt)},
                  {"baseUrl", nullptr},
                  {"apiKey", ""},
                  {"hasKey", false},
                  {"model", nullptr},
                  {"mapping", {{"opus", nullptr}, {"sonnet", nullptr}, {"haiku", nullptr}}},
                  {"keepOfficialLogin", false},
                  {"modelChannel", "api"},
                  {"platform", "linux"}})
                .dump());

  // The address loses "/v1/" and the token its blanks, while a model that is a number or has a
  // space is passed through as stored: inspection shows what is there and does not judge models.
  const std::string text = R"({"env":{"ANTHROPIC_BASE_URL":"https://relay.example/v1/","ANTHROPIC_AUTH_TOKEN":"  )" +
                           std::string(kKey) +
                           R"( ","ANTHROPIC_MODEL":42,"ANTHROPIC_DEFAULT_SONNET_MODEL":"not valid"}})";
  home.store(text);
  summary = inspect_claude_settings(home.paths).value();
  EXPECT_EQ(summary["revision"], fingerprint_contents(text));
  EXPECT_EQ(summary["baseUrl"], "https://relay.example");
  EXPECT_EQ(summary["apiKey"], kKey);
  EXPECT_EQ(summary["hasKey"], true);
  EXPECT_EQ(summary["model"], 42);
  EXPECT_EQ(summary["mapping"].dump(), R"({"opus":null,"sonnet":"not valid","haiku":null})");

  // A blank, a number, null and a token that fails the key check count as no key, and the summary
  // still succeeds.
  for (const char* token : {"\"   \"", "17", "null", "\"sk-short\""}) {
    home.store(std::string(R"({"env":{"ANTHROPIC_AUTH_TOKEN":)") + token + "}}");
    summary = inspect_claude_settings(home.paths).value();
    EXPECT_EQ(summary["apiKey"], "") << token;
    EXPECT_EQ(summary["hasKey"], false) << token;
  }

  home.store("{broken");
  ASSERT_FAILED_WITH(inspect_claude_settings(home.paths), "配置不是有效的 JSON，未修改任何配置。");
  // An empty file is not a missing one: it exists and is not JSON, so it is refused.
  home.store("");
  ASSERT_FAILED_WITH(inspect_claude_settings(home.paths), "配置不是有效的 JSON，未修改任何配置。");
}

TEST(ClaudeCodeConnection, StoredKeyIsReusedOnlyForTheSameAddress) {
  Home home;
  home.store(stored_connection("https://relay.example", kKey));
  // These spellings differ in "/v1", a final slash, the case of the host and outer blanks, and
  // normalise to the stored address, so the stored key applies.
  for (const char* same : {"https://relay.example/v1", "https://relay.example/", " https://RELAY.example/v1/ "}) {
    Result<ClaudeEnvConnection> resolved = resolve_claude_connection(home.paths, "", same);
    ASSERT_TRUE(resolved.has_value()) << same;
    EXPECT_EQ(resolved->api_key, kKey);
    EXPECT_EQ(resolved->base_url, "https://relay.example");
    EXPECT_EQ(resolved->model, "");
  }
  ASSERT_FAILED_WITH(resolve_claude_connection(home.paths, "", "https://other.example"), "请输入此地址对应的密钥。");
  // Unlike "/v1", the path "/api" is kept as part of the address, so the stored key does not
  // apply.
  ASSERT_FAILED_WITH(resolve_claude_connection(home.paths, "", "https://relay.example/api"),
                     "请输入此地址对应的密钥。");
  // A typed key is trimmed and needs no stored match, so it works for a new address.
  EXPECT_EQ(resolve_claude_connection(home.paths, "  sk-typed-key-0123456789\t", "https://other.example")->api_key,
            "sk-typed-key-0123456789");
  // A bad typed key is an error even where the stored one would fit; there is no falling back.
  ASSERT_FAILED_WITH(resolve_claude_connection(home.paths, "sk-bad", "https://relay.example"), "请提供有效的 API 密钥");
  ASSERT_FAILED_WITH(resolve_claude_connection(home.paths, "", "nope"), "请输入有效的 API 地址。");

  // The address matches but its key is blank, so the key check answers and not the request for
  // this address's key.
  home.store(stored_connection("https://relay.example", ""));
  ASSERT_FAILED_WITH(resolve_claude_connection(home.paths, "", "https://relay.example"), "请提供有效的 API 密钥");
  home.store("[]");
  ASSERT_FAILED_WITH(resolve_claude_connection(home.paths, kKey, "https://relay.example"),
                     "settings.json 和 env 必须是 JSON 对象。");
}

TEST(ClaudeCodeConfigure, FirstConfigureCreatesTheFolderAndAnEmptyBackup) {
  Home home;
  Result<Json> answer =
      configure_claude_code(home.paths, {"https://relay.example", kKey, "claude-main-1"}, {.sonnet = "s-1"});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["file"], home.settings.string());
  EXPECT_FALSE(answer->contains("warning"));
  const std::string id = (*answer)["backupId"].get<std::string>();
  EXPECT_TRUE(fs::is_directory(home.root / ".claude"));
  // Masking with perms::all leaves the nine permission bits, which must be exactly 0600: the file
  // holds the key.
  EXPECT_EQ(fs::status(home.settings).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  Json written = read_json(read_bytes(home.settings)).value();
  EXPECT_EQ(written["env"]["ANTHROPIC_DEFAULT_SONNET_MODEL"], "s-1");
  EXPECT_EQ(written["env"]["ANTHROPIC_AUTH_TOKEN"], kKey);

  // The first backup records an absent file: existed is false, the hash is that of no content and
  // no settings.json is stored, so a restore can tell "missing" from "empty".
  Result<LoadedClaudeBackup> backup = load_claude_backup(home.paths.backups_dir, id);
  ASSERT_TRUE(backup.has_value());
  EXPECT_FALSE(backup->record.existed);
  EXPECT_EQ(backup->record.hash, fingerprint_contents(std::nullopt));
  EXPECT_EQ(backup->record.kind, "configure");
  EXPECT_FALSE(fs::exists(home.paths.backups_dir / id / "settings.json"));
}

TEST(ClaudeCodeConfigure, ChangesOnlyTheNamedEnvMembers) {
  Home home;
  const std::string original =
      "{\n  \"model\": \"opus\",\n"
      "  \"env\": {\"ANTHROPIC_MODEL\": \"old\", \"ANTHROPIC_API_KEY\": \"sk-old\", \"DISABLE_TELEMETRY\": \"1\"},\n"
      "  \"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"notify-send 完成\"}]}]},\n"
      "  \"permissions\": {\"allow\": [\"WebFetch\"]}, \"enabledPlugins\": {\"a@b\": true}, \"x-unknown\": 1.5\n}";
  home.store(original);
  Result<Json> answer = configure_claude_code(home.paths, {"https://relay.example", kKey, "m-2"}, {});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // ANTHROPIC_MODEL is replaced in place, ANTHROPIC_API_KEY is removed, and the new members are
  // appended. With no tier models given, opus, sonnet and haiku take the main model m-2. The rest
  // keeps its order and values, but the text is laid out afresh with two-space indents.
  EXPECT_EQ(read_bytes(home.settings),
            "{\n"
            "  \"model\": \"opus\",\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_MODEL\": \"m-2\",\n"
            "    \"DISABLE_TELEMETRY\": \"1\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"https://relay.example\",\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"sk-stored-key-0123456789\",\n"
            "    \"ANTHROPIC_DEFAULT_OPUS_MODEL\": \"m-2\",\n"
            "    \"ANTHROPIC_DEFAULT_SONNET_MODEL\": \"m-2\",\n"
            "    \"ANTHROPIC_DEFAULT_HAIKU_MODEL\": \"m-2\"\n"
            "  },\n"
            "  \"hooks\": {\n"
            "    \"Stop\": [\n      {\n        \"hooks\": [\n          {\n"
            "            \"type\": \"command\",\n            \"command\": \"notify-send 完成\"\n"
            "          }\n        ]\n      }\n    ]\n"
            "  },\n"
            "  \"permissions\": {\n    \"allow\": [\n      \"WebFetch\"\n    ]\n  },\n"
            "  \"enabledPlugins\": {\n    \"a@b\": true\n  },\n"
            "  \"x-unknown\": 1.5\n"
            "}\n");
  Result<LoadedClaudeBackup> backup =
      load_claude_backup(home.paths.backups_dir, (*answer)["backupId"].get<std::string>());
  ASSERT_TRUE(backup.has_value());
  EXPECT_EQ(backup->content, FileContents(original)) << "the backup holds the old bytes exactly";
  EXPECT_NE(backup->content->find("ANTHROPIC_API_KEY"), std::string::npos);
  EXPECT_EQ(backup->record.file, home.settings.string());

  // The stored key is reused for the same address.
  ASSERT_TRUE(configure_claude_code(home.paths, {"https://relay.example/v1", "", "m-3"}, {}).has_value());
  // The empty key in the request left the stored one in place, "/v1" being dropped before the
  // addresses are compared.
  EXPECT_EQ(read_json(read_bytes(home.settings)).value()["env"]["ANTHROPIC_AUTH_TOKEN"], kKey);
}

TEST(ClaudeCodeConfigure, FailuresWriteNothing) {
  Home home;
  const std::string broken = "{\"env\": 1}";
  home.store(broken);
  // The file is read before the model is checked.
  ASSERT_FAILED_WITH(configure_claude_code(home.paths, {"https://relay.example", kKey, "bad model"}, {}),
                     "settings.json 和 env 必须是 JSON 对象。");
  home.store("{}");
  struct Case {
    ClaudeEnvConnection connection;
    ClaudeTierModels tiers;
    const char* message;
  } cases[] = {
      {{"https://relay.example", kKey, "bad model"}, {}, "请选择有效的模型。"},
      {{"https://relay.example", kKey, "m"}, {.haiku = "has space"}, "请选择有效的模型。"},
      {{"https://relay.example", "", "m"}, {}, "请输入此地址对应的密钥。"},
      {{"relay.example", kKey, "m"}, {}, "请输入有效的 API 地址。"},
  };
  for (const Case& c : cases) {
    ASSERT_FAILED_WITH(configure_claude_code(home.paths, c.connection, c.tiers), c.message);
  }
  EXPECT_EQ(read_bytes(home.settings), "{}");
  EXPECT_FALSE(fs::exists(home.paths.backups_dir));

  ClaudeCodePaths elsewhere = home.paths;
  // The folder of a path that is not the default is not created, unlike .claude in the first
  // configure.
  elsewhere.selected_settings_path = home.root / "nowhere/settings.json";
  ASSERT_FAILED_WITH(configure_claude_code(elsewhere, {"https://relay.example", kKey, "m"}, {}), "配置目录不存在。");
}

// Plays an editor that saves settings.json just before the program opens it
// for reading a second time.
class SavesBeforeTheSecondRead : public PosixFileOps {
 public:
  SavesBeforeTheSecondRead(fs::path file, std::string text) : file_(std::move(file)), text_(std::move(text)) {}
  int open(const char* path, int flags, mode_t mode) const override {
    // O_RDONLY has no bit of its own, so a read is an open without the write and create flags.
    const bool reading = (flags & (O_WRONLY | O_RDWR | O_CREAT)) == 0;
    // The path is tested before the counter moves, so opens of other files are not counted. On the
    // second read the save happens before the real open, so that read sees the new text.
    if (reading && file_ == path && ++reads_ == 2) write_bytes(file_, text_);
    return PosixFileOps::open(path, flags, mode);
  }
  bool saved() const { return reads_ >= 2; }

 private:
  fs::path file_;
  std::string text_;
  mutable int reads_ = 0;
};

// An untouched key comes from the very bytes the write replaces: a save
// between two reads must not put the older key over the newer file.
TEST(ClaudeCodeConfigure, AnEditAfterTheKeyWasReadIsNeverOverwrittenWithTheOlderKey) {
  Home home;
  home.store(stored_connection("https://relay.example", kKey));
  // The address is unchanged, so the older key would still pass as reusable; the address check
  // alone would not notice this save.
  const std::string newer =
      R"({"env":{"ANTHROPIC_BASE_URL":"https://relay.example","ANTHROPIC_AUTH_TOKEN":"sk-newer-key-0123456789"},)"
      R"("mine":1})";
  SavesBeforeTheSecondRead ops(home.settings, newer);
  Result<Json> answer =
      configure_claude_code(home.paths, {"https://relay.example", "", "m-1"}, {}, std::nullopt, {.ops = &ops});
  // Without a second read the editor's save would not have happened and the checks below would
  // prove nothing.
  ASSERT_TRUE(ops.saved());
  ASSERT_FAILED_WITH(answer, "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(read_bytes(home.settings), newer);
  EXPECT_FALSE(fs::exists(home.paths.backups_dir)) << "no backup is made";
}

TEST(ClaudeCodeConfigure, ARevisionOtherThanTheFilesWritesNothing) {
  Home home;
  const std::string original = stored_connection("https://relay.example", kKey);
  home.store(original);
  // The fingerprints of a missing file and of other text, and an empty string. The empty string is
  // a revision that does not match, not an absent one; std::nullopt, as in other calls, skips the
  // check.
  for (const std::string& stale : {fingerprint_contents(std::nullopt), fingerprint_contents("{}"), std::string()}) {
    ASSERT_FAILED_WITH(configure_claude_code(home.paths, {"https://relay.example", "", "m-1"}, {}, stale),
                       "配置文件已发生变化，请重新操作。");
  }
  EXPECT_EQ(read_bytes(home.settings), original);
  EXPECT_FALSE(fs::exists(home.paths.backups_dir)) << "no backup is made";

  Result<Json> answer =
      configure_claude_code(home.paths, {"https://relay.example", "", "m-1"}, {}, fingerprint_contents(original));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(read_json(read_bytes(home.settings)).value()["env"]["ANTHROPIC_MODEL"], "m-1");
}

TEST(ClaudeCodeWrite, AnOutsideEditBeforeTheWriteIsRefused) {
  Home home;
  home.store("{\"mine\":1}");
  const FileContents before = read_bytes(home.settings);
  // The write gets the bytes read before this edit, so its first comparison fails, before a backup
  // folder is made.
  write_bytes(home.settings, "{\"mine\":2}");
  ASSERT_FAILED_WITH(write_claude_settings_with_backup(home.paths, home.settings, before, "{}", "configure"),
                     "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(read_bytes(home.settings), "{\"mine\":2}");
  EXPECT_FALSE(fs::exists(home.paths.backups_dir)) << "no backup is made";
}

// An editor saves the file while the backup is being written: the edit is
// kept, the backup made so far stays complete, nothing is overwritten.
class EditingClock : public Clock {
 public:
  explicit EditingClock(fs::path file) : file_(std::move(file)) {}
  // The write asks for the time while it makes the backup, after its first comparison, so the edit
  // falls between the two comparisons. The epoch returned here serves as the backup's time.
  SystemTime now() const override {
    write_bytes(file_, "{\"edited\":true}");
    return SystemTime{};
  }

 private:
  fs::path file_;
};

TEST(ClaudeCodeWrite, AnOutsideEditDuringTheBackupLosesNothing) {
  Home home;
  home.store("{\"mine\":1}");
  EditingClock clock(home.settings);
  Result<Json> answer = write_claude_settings_with_backup(home.paths, home.settings, FileContents("{\"mine\":1}"),
                                                          "{\"ours\":1}", "configure", {.clock = &clock});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(read_bytes(home.settings), "{\"edited\":true}");
  // The backup was complete before the second comparison refused the write, and it holds the bytes
  // from before the edit.
  Json rows = home.backups();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(load_claude_backup(home.paths.backups_dir, rows[0]["id"].get<std::string>())->content,
            FileContents("{\"mine\":1}"));
}

TEST(ClaudeCodeWrite, RestoreToAMissingFileAndEmptyToEmpty) {
  Home home;
  home.store("{\"current\":1}");
  FixedClock clock(SystemTime(std::chrono::seconds(1'735'787'045)));  // 2025-01-02T03:04:05Z
  // No new content means the file is removed; its old bytes go to the backup first.
  Result<Json> answer = write_claude_settings_with_backup(home.paths, home.settings, FileContents("{\"current\":1}"),
                                                          std::nullopt, "restore", {.clock = &clock});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_FALSE(fs::exists(home.settings));
  const std::string id = (*answer)["backupId"].get<std::string>();
  Result<LoadedClaudeBackup> backup = load_claude_backup(home.paths.backups_dir, id);
  ASSERT_TRUE(backup.has_value());
  EXPECT_EQ(backup->record.kind, "restore");
  EXPECT_EQ(backup->content, FileContents("{\"current\":1}"));
  EXPECT_EQ(read_bytes(home.paths.backups_dir / id / "metadata.json"),
            Json({{"id", id},
                  {"file", home.settings.string()},
                  {"created", "2025-01-02T03:04:05+00:00"},
                  {"kind", "restore"},
                  {"existed", true},
                  {"hash", fingerprint_contents("{\"current\":1}")}})
                .dump());

  // Nothing to nothing is still a full write: it succeeds and leaves a backup that records an
  // absent file.
  answer = write_claude_settings_with_backup(home.paths, home.settings, std::nullopt, std::nullopt, "restore");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_FALSE(fs::exists(home.settings));
  const std::string empty_id = (*answer)["backupId"].get<std::string>();
  EXPECT_TRUE(fs::exists(home.paths.backups_dir / empty_id / "metadata.json"));
  EXPECT_FALSE(fs::exists(home.paths.backups_dir / empty_id / "settings.json"));
}

TEST(ClaudeCodeWrite, TheEleventhBackupSendsTheOldestToTheTrash) {
  Home home;
  std::vector<std::string> ids;
  for (int i = 0; i < 11; ++i) {
    // One second later per round, so the newest-first order and the choice of the oldest do not
    // depend on equal times.
    FixedClock clock(SystemTime(std::chrono::seconds(1'700'000'000 + i)));
    Result<Json> answer = configure_claude_code(home.paths, {"https://relay.example", kKey, "m-" + std::to_string(i)},
                                                {}, std::nullopt, {.clock = &clock});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_FALSE(answer->contains("warning"));
    ids.push_back((*answer)["backupId"].get<std::string>());
  }
  EXPECT_EQ(home.backups().size(), 10u);
  EXPECT_FALSE(fs::exists(home.paths.backups_dir / ids[0]));
  EXPECT_TRUE(fs::exists(home.root / ".local/share/Trash/files" / ids[0] / "metadata.json"));
  EXPECT_EQ(home.backups()[0]["id"], ids[10]);
}

Status refuse_trash(const fs::path&) { return fail("no trash"); }

TEST(ClaudeCodeWrite, APruneFailureIsAWarningOnly) {
  Home home;
  for (int i = 0; i < 11; ++i) {
    FixedClock clock(SystemTime(std::chrono::seconds(1'700'000'000 + i)));
    Result<Json> answer = configure_claude_code(home.paths, {"https://relay.example", kKey, "m-" + std::to_string(i)},
                                                {}, std::nullopt, {.clock = &clock, .trash = &refuse_trash});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // Up to ten backups nothing is surplus, so the refusing trash function has no effect. The
    // eleventh write, i = 10, has one too many and its move is refused.
    if (i < 10) {
      EXPECT_FALSE(answer->contains("warning")) << i;
    } else {
      EXPECT_EQ(answer->dump(), Json({{"file", home.settings.string()},
                                      {"backupId", (*answer)["backupId"]},
                                      {"warning", "配置已保存，但旧备份清理失败。"}})
                                    .dump());
    }
  }
  EXPECT_EQ(read_json(read_bytes(home.settings)).value()["env"]["ANTHROPIC_MODEL"], "m-10");
  EXPECT_EQ(home.backups().size(), 11u);
}

TEST(ClaudeCodeWrite, AFolderSwappedForALinkIsRefused) {
  Home home;
  fs::create_directories(home.root / "elsewhere");
  // The settings path still leads through .claude, which is now a link; following it would write
  // the file into elsewhere.
  fs::create_directory_symlink(home.root / "elsewhere", home.root / ".claude");
  // The caller resolved the path before the folder became a link.
  ASSERT_FAILED_WITH(write_claude_settings_with_backup(home.paths, home.settings, std::nullopt, "{}", "configure"),
                     "配置目录已改变。");
  EXPECT_FALSE(fs::exists(home.root / "elsewhere/settings.json"));
}

}  // namespace
}  // namespace lumivane

namespace lumivane {
namespace {

// A fault at any file call leaves settings.json old or new (never a mix or
// nothing), no temporary file, and only backups that hold the old bytes;
// success is answered only when the new bytes are on disk.
TEST(ClaudeCodeWrite, AFaultAtAnyStepLosesNothing) {
  const std::string old_text = "{\"mine\":\"old\"}";
  const std::string new_text = "{\"mine\":\"new\"}\n";
  for (const bool remove : {false, true}) {
    // There is no end condition here: n moves the fault one call further each round, starting at
    // the first call, until a run makes fewer than n calls, the fault does not fire and the write
    // must succeed.
    for (int n = 1;; ++n) {
      Home home;
      home.store(old_text);
      FaultAt ops(n);
      // The outer loop covers replacing the file and then removing it, where the state after
      // success is "no file".
      const FileContents after = remove ? std::nullopt : FileContents(new_text);
      Result<Json> answer = write_claude_settings_with_backup(home.paths, home.settings, old_text, after, "restore",
                                                              {.ops = &ops});
      const FileContents now = fs::exists(home.settings) ? FileContents(read_bytes(home.settings)) : std::nullopt;
      EXPECT_TRUE(now == old_text || now == after) << "fault at call " << n;
      // This holds in one direction only: an error may come with the new bytes already in place,
      // when the fault hits a call after the replacement, but success must mean the new state.
      if (answer) EXPECT_EQ(now, after) << "fault at call " << n;
      EXPECT_FALSE(has_temporary_files(home.root)) << "fault at call " << n;
      // An early fault can leave no backups folder; the list then fails and counts as empty.
      const Json rows = list_claude_backups(home.paths.backups_dir).value_or(Json::array());
      for (const Json& row : rows) {
        EXPECT_EQ(load_claude_backup(home.paths.backups_dir, row["id"].get<std::string>())->content, old_text);
      }
      if (!ops.fired()) {
        ASSERT_TRUE(answer.has_value()) << answer.error();
        break;
      }
      // Bounds the loop, so a fault that fires in each round ends in a failure and not in an
      // endless test.
      ASSERT_LT(n, 500);
    }
  }
}

// Writes killed midway leave backup folders without a record, some with a
// copy of the token; the pruning of a later write removes them once they are
// old.
TEST(ClaudeCodeWrite, PruningRemovesTheFoldersOfBackupsKilledMidway) {
  Home home;
  home.store(stored_connection("https://old.example", kKey));
  const std::string after = stored_connection("https://new.example", kKey);
  auto write = [&](const FileOps& ops) {
    // Read afresh for each write, because a kill may have come before or after the replacement and
    // the write refuses bytes that are not the current ones. A failed read counts as a missing
    // file.
    Result<FileContents> current = read_config_file(home.settings);
    return write_claude_settings_with_backup(home.paths, home.settings, current.value_or(std::nullopt), after,
                                             "configure", {.ops = &ops});
  };
  testing::kill_after_each_call([&](const FileOps& ops) {
    // The temporary files that earlier kills left beside settings.json would
    // give each write more to sweep, so more calls: cleared first.
    for (const auto& entry : fs::directory_iterator(home.settings.parent_path())) {
      if (is_temporary_file_name(entry.path().filename().native())) fs::remove(entry.path());
    }
    (void)write(ops);
  });
  testing::expect_pruning_removes_what_kills_left(
      home.paths.backups_dir,
      [&] {
        // This write uses the real file operations and runs to its end, so its pruning step is
        // what clears the folders; no warning means the pruning succeeded.
        Result<Json> answer = write(posix_file_ops());
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_FALSE(answer->contains("warning"));
      },
      [&] { return home.backups(); });
}

}  // namespace
}  // namespace lumivane
