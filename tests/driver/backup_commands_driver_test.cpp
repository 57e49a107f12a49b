// backups, backup_preview, restore and delete_backup for both tools through
// the headless driver, in a temporary home, with scripted dialog answers.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/driver_session.h"
#include "common/temp_dir.h"
#include "config/codex_backups.h"
#include "store/file_store.h"
#include "support/json.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::cmd;
using testing::DriverRun;
using testing::read_bytes;
using testing::write_bytes;

constexpr const char* kKey = "sk-driver-key-0123456789";

// A temporary home with the places these tests inspect directly: the application's data folder and
// the desktop Trash, both below home.
struct Home : testing::DriverHome {
  fs::path data = home / ".local/share/Lumivane";
  fs::path trash = home / ".local/share/Trash";

  DriverRun run(const std::vector<Json>& lines) { return run_lines(lines); }

  // Makes a backup without the driver, dated millis after the Unix epoch, so that a test can
  // choose which backups are older. Gives an empty id if that fails, after recording the failure.
  std::string codex_backup(const FileContents& before, std::int64_t millis) {
    FixedClock clock(from_unix_millis(millis));
    CodexBackupOptions options;
    // options keeps only a pointer, so clock has to live until the call below returns.
    options.clock = &clock;
    auto made = create_codex_backup(data, codex_config, before, std::string("x"), "configure", std::nullopt, options);
    EXPECT_TRUE(made.has_value());
    return made ? made->id : std::string();
  }
};

// A script line that supplies answers for later dialogs, used up in order: true confirms, false
// declines and null stands for a closed dialog. It is no command and takes no number, so the ids
// passed to value() count the command lines only, from 1.
Json answers(Json list) { return Json{{"dialogAnswers", std::move(list)}}; }

Json configure_claude(std::string model) {
  return cmd("configure", {{"tool", "claude"},
                           {"connection", {{"baseUrl", "https://relay.example"}, {"apiKey", kKey}, {"model", model}}},
                           {"keepOfficialLogin", false}});
}

// The returned reference points into run, so run must outlive it. A refused command is recorded as
// a failure, but the test goes on.
const Json& value(DriverRun& run, int id) {
  EXPECT_TRUE(run.answers[id]["ok"].get<bool>()) << run.answers[id];
  return run.answers[id]["value"];
}

TEST(BackupCommands, ClaudeConfigureThenRestoreGivesTheOriginalBytes) {
  Home home;
  // Uneven spacing and a CRLF at the end: writing the JSON out afresh would not give these bytes,
  // so only a restore of the stored bytes can pass.
  const std::string original = "{\n\"env\":{\"KEEP\":\"1\"},  \"theme\": \"dark\"\n}\r\n";
  fs::create_directories(home.settings.parent_path());
  write_bytes(home.settings, original);

  DriverRun first = home.run({configure_claude("claude-sonnet-4"), cmd("backups", {{"tool", "claude"}})});
  const std::string id = value(first, 1)["backupId"].get<std::string>();
  // Makes sure that configure changed the file; otherwise the comparison after the restore would
  // prove nothing.
  ASSERT_NE(read_bytes(home.settings), original);
  const Json& rows = value(first, 2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], id);
  EXPECT_EQ(rows[0]["existed"], true);

  // The preview is command 1 and the restore command 2. One dialog in total shows that a preview
  // asks nothing.
  DriverRun second = home.run({cmd("backup_preview", {{"tool", "claude"}, {"id", id}}), answers({true}),
                         cmd("restore", {{"tool", "claude"}, {"id", id}})});
  EXPECT_EQ(value(second, 1)["id"], id);
  const Json& restored = value(second, 2);
  EXPECT_EQ(restored["file"], home.settings.string());
  EXPECT_EQ(read_bytes(home.settings), original);
  ASSERT_EQ(second.dialogs.size(), 1u);
  EXPECT_EQ(second.dialogs[0]["title"], "还原配置");
  EXPECT_EQ(second.dialogs[0]["message"], "还原 " + home.settings.string() + "？当前配置会先备份。");
}

// Restore and delete are each tried with a declined and a closed dialog, once without a tool and
// once with codex, which is the default. The last two commands carry ids that must be refused: one
// in upper case, and one that starts with "../" and keeps the original length.
TEST(BackupCommands, DeclinedOrClosedDialogsChangeNothing) {
  Home home;
  fs::create_directories(home.codex_config.parent_path());
  write_bytes(home.codex_config, "model = \"current\"\n");
  const std::string codex_id = home.codex_backup(std::string("model = \"old\"\n"), 1'000);
  std::string upper = codex_id;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  DriverRun run = home.run({answers({false, nullptr, false, nullptr}),
                      cmd("restore", {{"id", codex_id}}),
                      cmd("restore", {{"tool", "codex"}, {"id", codex_id}}),
                      cmd("delete_backup", {{"id", codex_id}}),
                      cmd("delete_backup", {{"tool", "codex"}, {"id", codex_id}}),
                      cmd("delete_backup", {{"id", upper}}),
                      cmd("delete_backup", {{"tool", "claude"}, {"id", "../" + codex_id.substr(3)}})});
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(value(run, id), Json({{"canceled", true}})) << id;
  EXPECT_EQ(run.answers[5]["error"], "备份编号无效。");
  EXPECT_EQ(run.answers[6]["error"], "备份编号无效。");
  // Refused ids show no dialog.
  ASSERT_EQ(run.dialogs.size(), 4u);
  EXPECT_EQ(run.dialogs[2],
            Json({{"kind", "confirm"},
                  {"title", "删除备份"}, {"message", "将此备份移至废纸篓或回收站？"}, {"confirmLabel", "移至废纸篓"},
                  {"cancelLabel", "取消"}}));
  EXPECT_EQ(read_bytes(home.codex_config), "model = \"current\"\n");
  // The backup can still be loaded and is still the only one, so the canceled restores made no
  // backup of their own.
  EXPECT_TRUE(load_codex_backup(home.data, codex_id).has_value());
  EXPECT_EQ(list_codex_backups(home.data)->size(), 1u);
}

// Twelve backups exist before the restore, which adds one and prunes: 13 minus the 10 kept leaves
// 3 for the Trash.
TEST(BackupCommands, CodexListPreviewRestoreAndPruneToTen) {
  Home home;
  fs::create_directories(home.codex_config.parent_path());
  const std::string original =
      "model = \"gpt-5\"\n[model_providers.custom]\nbase_url = \"https://relay.example\"\n"
      "experimental_bearer_token = \"" + std::string(kKey) + "\"\n";
  // Dated 100 seconds after the epoch while the others lie between 1 and 11 seconds, so the target
  // is the newest although it was made first.
  const std::string target = home.codex_backup(original, 100'000);
  for (int i = 0; i < 11; ++i) home.codex_backup(std::string("n = ") + std::to_string(i), 1'000 * (i + 1));
  write_bytes(home.codex_config, "model = \"changed\"\n");

  // A null tool has to work like an absent one and select codex.
  DriverRun run = home.run({cmd("backups"), cmd("backup_preview", {{"id", target}, {"tool", nullptr}}), answers({true}),
                      cmd("restore", {{"id", target}}), cmd("backups", {{"tool", "codex"}})});
  const Json& rows = value(run, 1);
  // Making backups through the helper prunes nothing, so the full dozen is listed, newest first.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0]["id"], target);
  // The file has no /v1; the list shows the address with it added.
  EXPECT_EQ(rows[0]["baseUrl"], "https://relay.example/v1");
  const Json& preview = value(run, 2);
  EXPECT_EQ(preview["model"], "gpt-5");
  // The key must not appear anywhere in the preview, and the next check makes sure that the line
  // itself stays, with a placeholder for the value.
  EXPECT_EQ(preview["content"].get<std::string>().find(kKey), std::string::npos);
  EXPECT_NE(preview["content"].get<std::string>().find("experimental_bearer_token = \"（已隐藏）\""), std::string::npos);

  const Json& restored = value(run, 3);
  // The restore brings back the real key: hiding it affects the preview, not the stored backup.
  EXPECT_EQ(read_bytes(home.codex_config), original);
  EXPECT_EQ(restored["file"], home.codex_config.string());
  EXPECT_FALSE(restored.contains("warning"));
  // The restore's own backup and the 9 newest others stay; 3 went to the Trash.
  const Json& after = value(run, 4);
  ASSERT_EQ(after.size(), 10u);
  bool kept_new = false;
  // Looks for the id in any row, so this check does not depend on the order of the list.
  for (const Json& row : after) kept_new = kept_new || row["id"] == restored["backupId"];
  EXPECT_TRUE(kept_new);
  std::size_t trashed = 0;
  // Each backup is a folder, so counting folders under files counts the backups moved there.
  for (const auto& entry : fs::directory_iterator(home.trash / "files")) trashed += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(trashed, 3u);
}

// The same deletion is tried twice, first with the Trash blocked and then with it usable. A failed
// move must not fall back to deleting for good.
TEST(BackupCommands, DeleteMovesToTheTrashOrKeepsTheBackup) {
  Home home;
  DriverRun made = home.run({configure_claude("m1"), configure_claude("m2")});
  const std::string first = value(made, 1)["backupId"].get<std::string>();
  const std::string second = value(made, 2)["backupId"].get<std::string>();

  fs::create_directories(home.trash.parent_path());
  // A plain file under this name keeps the Trash folders from being created, which makes the move
  // fail.
  write_bytes(home.trash, "a file where the Trash must be");
  DriverRun blocked = home.run({answers({true}), cmd("delete_backup", {{"tool", "claude"}, {"id", first}}),
                          cmd("backups", {{"tool", "claude"}})});
  EXPECT_EQ(blocked.answers[1]["error"], "无法移至废纸篓，备份已保留。");
  EXPECT_EQ(value(blocked, 2).size(), 2u);

  // Clears the obstacle so that the second attempt can create the Trash.
  fs::remove(home.trash);
  DriverRun deleted = home.run({answers({true}), cmd("delete_backup", {{"tool", "claude"}, {"id", first}}),
                          cmd("backups", {{"tool", "claude"}})});
  EXPECT_EQ(value(deleted, 1), Json({{"id", first}}));
  ASSERT_EQ(value(deleted, 2).size(), 1u);
  EXPECT_EQ(value(deleted, 2)[0]["id"], second);
  // The backup lies in the Trash under its own id with its metadata, so its contents were moved
  // and not just its entry in the list.
  EXPECT_TRUE(fs::exists(home.trash / "files" / first / "metadata.json"));
}

// Twelve configure commands take ids 1 to 12 and the list is command 13. Ten rows remain, and the
// first belongs to command 12, so the oldest two were dropped.
TEST(BackupCommands, ClaudeKeepsItsTenNewestBackups) {
  Home home;
  std::vector<Json> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(configure_claude("model-" + std::to_string(i)));
  lines.push_back(cmd("backups", {{"tool", "claude"}}));
  DriverRun run = home.run(lines);
  const Json& rows = value(run, 13);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0]["id"], value(run, 12)["backupId"]);
}

}  // namespace
}  // namespace lumivane
