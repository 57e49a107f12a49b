/*
 * Drives the restore cycle on real files in a scratch home. A settings write leaves a backup id,
 * prepare_claude_restore turns the id into a plan with the target path and the file's current
 * fingerprint, and restore_claude_backup takes that fingerprint back as proof that nothing changed
 * in between. The tests check the bytes put back, the backup made by the restore itself, and the
 * refusals when the file or its folder changed.
 */
#include "claude/claude_restore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "claude_home.h"
#include "common/temp_dir.h"
#include "platform/file_ops.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

struct Home : testing::ClaudeHome {
  Home() {
    fs::create_directories(settings.parent_path());
    fs::create_directories(paths.backups_dir);
  }
  // A backup of `before`, made the way every Claude Code change makes one.
  std::string change(const FileContents& before, const FileContents& after) {
    // The disk must really hold `before`, since the write below is told to expect it. nullopt
    // stands for a missing file, and fs::remove accepts one that is already gone.
    if (before) {
      write_bytes(settings, *before);
    } else {
      fs::remove(settings);
    }
    auto made = write_claude_settings_with_backup(paths, settings, before, after, "configure");
    EXPECT_TRUE(made.has_value()) << made.error();
    // A failed write yields an empty id instead of reading the value of a failed result, so the
    // test goes on with the failure recorded.
    return made ? (*made)["backupId"].get<std::string>() : std::string();
  }
};

TEST(ClaudeRestore, PutsBackTheExactBytesOrRemovesTheFile) {
  Home home;
  // CRLF line ends, uneven spacing and no final line feed: parsing and rendering again would lose
  // these, so the test passes only if raw bytes are restored.
  const std::string original = "{\r\n  \"env\" : {\"A\": \"1\"}, \"x\": [ ]\r\n}";
  std::string id = home.change(original, std::string("{}\n"));
  auto plan = prepare_claude_restore(home.paths, id);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_EQ(plan->path, home.settings);
  auto restored = restore_claude_backup(home.paths, id, plan->fingerprint);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(read_bytes(home.settings), original);
  // The restore backs up what it replaces, so its own id leads to the "{}\n" that was there before
  // and the step can be undone.
  auto undo = load_claude_backup(home.paths.backups_dir, (*restored)["backupId"].get<std::string>());
  ASSERT_TRUE(undo.has_value());
  EXPECT_EQ(undo->record.kind, "restore");
  EXPECT_EQ(undo->content, std::optional<std::string>("{}\n"));

  // This backup records that no file existed, so restoring it deletes the "{}" written since.
  std::string none = home.change(std::nullopt, std::string("{}"));
  auto second = prepare_claude_restore(home.paths, none);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(restore_claude_backup(home.paths, none, second->fingerprint).has_value());
  EXPECT_FALSE(fs::exists(home.settings));
}

// Edits the settings file just before the restore reads it, after the plan
// was checked again: the moment the restore used to miss.
class EditBeforeRead : public PosixFileOps {
 public:
  explicit EditBeforeRead(fs::path path) : path_(std::move(path)) {}
  int open(const char* p, int f, mode_t m) const override {
    // Fires on the first open of the path and then stays quiet, so later opens see one stable
    // edit.
    if (!edited_ && path_ == p) {
      edited_ = true;
      write_bytes(path_, "{\"edited\": true}");
    }
    return PosixFileOps::open(p, f, m);
  }

 private:
  fs::path path_;
  // Mutable because open() is const in the interface.
  mutable bool edited_ = false;
};

TEST(ClaudeRestore, AnEditAfterTheConfirmationIsNeverOverwritten) {
  Home home;
  std::string id = home.change(std::string("{\"old\": 1}"), std::string("{\"current\": 1}"));

  auto plan = prepare_claude_restore(home.paths, id);
  ASSERT_TRUE(plan.has_value());
  write_bytes(home.settings, "{\"while the dialog was open\": 1}");
  auto early = restore_claude_backup(home.paths, id, plan->fingerprint);
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error(), "配置文件已发生变化，请重新操作。");

  // The old fingerprint is stale by now. A new plan matches the current bytes, so the next refusal
  // can come only from the edit made during open.
  plan = prepare_claude_restore(home.paths, id);
  ASSERT_TRUE(plan.has_value());
  EditBeforeRead edit(home.settings);
  ClaudeWriteOptions options;
  options.ops = &edit;
  auto late = restore_claude_backup(home.paths, id, plan->fingerprint, options);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(read_bytes(home.settings), "{\"edited\": true}");
}

TEST(ClaudeRestore, TheBackupsFileMustStillResolveToItself) {
  Home home;
  fs::create_directories(home.root / "other/real");
  fs::create_directory_symlink(home.root / "other/real", home.root / "other/link");
  const fs::path through = home.root / "other/link/settings.json";
  // The link's target also holds a settings.json with "{}", so the refusal below cannot be put
  // down to a missing file or different content.
  write_bytes(home.root / "other/real/settings.json", "{}");
  // Recorded while the link was a plain folder.
  fs::remove(home.root / "other/link");
  fs::create_directories(home.root / "other/link");
  write_bytes(through, "{}");
  auto made = write_claude_settings_with_backup(home.paths, through, std::string("{}"), std::string("{\"a\":1}"),
                                                "configure");
  ASSERT_TRUE(made.has_value()) << made.error();
  // The recorded path keeps its spelling but now leads to other/real, and prepare already refuses
  // it, before any restore is tried.
  fs::remove_all(home.root / "other/link");
  fs::create_directory_symlink(home.root / "other/real", home.root / "other/link");

  auto plan = prepare_claude_restore(home.paths, (*made)["backupId"].get<std::string>());
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error(), "备份对应目录已改变，已停止还原。");
}

}  // namespace
}  // namespace lumivane
