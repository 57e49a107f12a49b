/*
 * Exercises restoring a Codex configuration file from a stored backup, and previewing such a
 * backup, on real files in a temporary directory. The restore tests store a backup through the
 * Codex fixture, usually change the live file, then plan and restore. Planning yields a
 * fingerprint that the restore call takes back, so it has to come first, and the file must not
 * change in between. A successful restore stores what it replaced as a backup of its own, and the
 * returned backupId leads to it.
 */
#include "config/codex_restore.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/file_faults.h"
#include "common/temp_dir.h"
#include "config/codex_backup_preview.h"
#include "platform/file_ops.h"

namespace lumivane {
namespace {

using testing::FaultAt;
using testing::has_temporary_files;
using testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

// Members are initialized in declaration order and each path is built from the one before it: root
// needs dir, data and config need root, paths needs config. Reordering them would read unset
// members.
struct Codex {
  TempDir dir;
  // A temporary path can itself run through a link. A restore refuses a target that resolves
  // elsewhere, so the root is canonical from the start and only the link a test creates can
  // trigger that refusal.
  fs::path root = fs::canonical(dir.path());
  fs::path data = root / "data";
  fs::path config = root / "codex" / "config.toml";
  CodexConfigPaths paths{config, config};

  Codex() { fs::create_directories(config.parent_path()); }

  // The stored "after" text is fixed and never matches what the tests write to the live file, so a
  // restore cannot depend on that match. A failed creation is recorded as a test failure and
  // returns an empty id, because ASSERT macros need a void function.
  std::string backup_of(const FileContents& before, const fs::path& target) {
    auto made = create_codex_backup(data, target, before, std::string("after"), "configure", std::nullopt);
    EXPECT_TRUE(made.has_value());
    return made ? made->id : std::string();
  }
  std::string backup_of(const FileContents& before) { return backup_of(before, config); }

  // Plan, then restore with the plan's fingerprint, as `restore` does after
  // the user confirmed.
  Result<Json> plan_and_restore(const std::string& id) {
    auto plan = prepare_codex_restore(data, paths, id);
    if (!plan) return fail(plan.error());
    // This ties the helper to backups of config. Tests with another target call
    // prepare_codex_restore directly.
    EXPECT_EQ(plan->path, config);
    return restore_codex_backup(data, paths, id, plan->fingerprint);
  }
};

TEST(CodexRestore, PutsBackTheExactBytesAndKeepsTheReplacedFile) {
  Codex codex;
  // The CRLF line ends and the multi-byte character would expose any newline translation or
  // re-encoding on the way through the backup.
  const std::string original = "# mine\r\nmodel = \"gpt-5\"\r\n\xEF\xBC\x88\r\n";
  std::string id = codex.backup_of(original);
  write_bytes(codex.config, "model = \"other\"\n");

  auto restored = codex.plan_and_restore(id);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(read_bytes(codex.config), original);
  EXPECT_EQ((*restored)["file"], codex.config.string());
  const std::string undo = (*restored)["backupId"].get<std::string>();
  auto kept = load_codex_backup(codex.data, undo);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->metadata.kind, "restore");
  EXPECT_EQ(kept->content, std::optional<std::string>("model = \"other\"\n"));
  // For the restore's own backup the roles are swapped: its content is the replaced text, and its
  // after hash belongs to the bytes just put back.
  EXPECT_EQ(kept->metadata.after_hash, fingerprint_contents(original));
  EXPECT_FALSE(kept->metadata.template_identity.has_value());

  // Restoring the restore's own backup undoes it.
  ASSERT_TRUE(codex.plan_and_restore(undo).has_value());
  EXPECT_EQ(read_bytes(codex.config), "model = \"other\"\n");
}

TEST(CodexRestore, ABackupOfAMissingFileRemovesTheFile) {
  Codex codex;
  // No value means that the file did not exist, which differs from an empty file: restoring it
  // deletes config instead of writing zero bytes.
  std::string id = codex.backup_of(std::nullopt);
  write_bytes(codex.config, "a = 1\n");
  auto removed = codex.plan_and_restore(id);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_FALSE(fs::exists(codex.config));

  // Nothing to remove: still a success with its own backup of "no file".
  auto again = codex.plan_and_restore(id);
  ASSERT_TRUE(again.has_value()) << again.error();
  auto kept = load_codex_backup(codex.data, (*again)["backupId"].get<std::string>());
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->metadata.existed);
}

TEST(CodexRestore, RefusesAFileChangedAfterTheConfirmation) {
  Codex codex;
  std::string id = codex.backup_of(std::string("old"));
  write_bytes(codex.config, "current");
  auto plan = prepare_codex_restore(codex.data, codex.paths, id);
  ASSERT_TRUE(plan.has_value());
  write_bytes(codex.config, "edited while the dialog was open");
  // The fingerprint was taken while the file held "current", so it no longer fits the edited text
  // and the restore stops before writing.
  auto refused = restore_codex_backup(codex.data, codex.paths, id, plan->fingerprint);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "配置文件已发生变化，请重新操作。");
  EXPECT_EQ(read_bytes(codex.config), "edited while the dialog was open");
  // Nothing was backed up either.
  EXPECT_EQ(list_codex_backups(codex.data)->size(), 1u);

  // A backup that stopped verifying in the meantime is refused as well.
  auto fresh = prepare_codex_restore(codex.data, codex.paths, id);
  ASSERT_TRUE(fresh.has_value());
  // The new plan matches the edited file, so the fingerprint check passes and only the altered
  // stored copy can cause the refusal.
  write_bytes(codex.data / "backups" / id / "config.toml", "tampered");
  auto tampered = restore_codex_backup(codex.data, codex.paths, id, fresh->fingerprint);
  ASSERT_FALSE(tampered.has_value());
  EXPECT_EQ(tampered.error(), "备份校验失败，已停止操作。");
}

TEST(CodexRestore, TheTargetMustStillResolveToItself) {
  Codex codex;
  // A profile file whose folder is gone.
  const fs::path gone = codex.root / "gone" / "work.config.toml";
  // The folder is never created. Making the backup still works because the contents are passed in,
  // not read from the target.
  std::string in_gone = codex.backup_of(std::string("x"), gone);
  auto missing = prepare_codex_restore(codex.data, codex.paths, in_gone);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "选择的配置目录不存在。");

  // The folder is now reached through a link: it resolves elsewhere.
  fs::create_directories(codex.root / "real");
  // The folder now exists, so the previous refusal no longer applies, but the recorded path
  // resolves to real/work.config.toml.
  fs::create_directory_symlink(codex.root / "real", codex.root / "gone");
  auto moved = prepare_codex_restore(codex.data, codex.paths, in_gone);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error(), "备份对应目录已改变，已停止还原。");

  // A name the path rule refuses.
  std::string odd = codex.backup_of(std::string("x"), codex.root / "codex" / "notes.txt");
  // The codex folder exists and is no link, which leaves the file name as the only ground for
  // refusal.
  auto refused = prepare_codex_restore(codex.data, codex.paths, odd);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "请选择 config.toml 或 *.config.toml 文件。");
}

TEST(CodexRestore, TheDefaultFileGetsItsMissingFolderBack) {
  Codex codex;
  std::string id = codex.backup_of(std::string("restored = true\n"));
  // A profile file in a missing folder is refused at planning, but config is the default path in
  // paths, so here planning succeeds and the restore recreates the folder.
  fs::remove_all(codex.config.parent_path());
  auto restored = codex.plan_and_restore(id);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(read_bytes(codex.config), "restored = true\n");
}

// A fault at every file call of a restore: the file holds its old or its
// restored bytes (the latter only when the final check could not read it),
// no temporary file stays, and every listed backup verifies.
TEST(CodexRestore, AFaultAtAnyFileCallLeavesTheOldOrTheRestoredFile) {
  // The first round restores text and the second restores "no file", so both the write and the
  // removal are put through the faults.
  for (const FileContents& restored : {FileContents(std::string("restored = 1\n")), FileContents()}) {
    bool finished = false;
    // Each run makes a later file call fail, on a new fixture because the previous run may have
    // changed the files. If a restore made 12 calls, run 13 would see calls() at 12, below n, and
    // end the loop. The limit of 200 stops a loop that would never finish.
    for (int n = 1; !finished && n < 200; ++n) {
      Codex codex;
      std::string id = codex.backup_of(restored);
      write_bytes(codex.config, "current = 1\n");
      auto plan = prepare_codex_restore(codex.data, codex.paths, id);
      ASSERT_TRUE(plan.has_value());
      FaultAt fault(n);
      CodexBackupOptions options;
      // Only the restore goes through the faulty operations. Setup and planning ran without them
      // and are not counted, and fault must outlive the call because options holds just a pointer.
      options.ops = &fault;
      auto result = restore_codex_backup(codex.data, codex.paths, id, plan->fingerprint, options);
      finished = fault.calls() < n;
      const FileContents now = fs::exists(codex.config) ? FileContents(read_bytes(codex.config)) : FileContents();
      if (result) {
        EXPECT_EQ(now, restored) << n;
      } else if (now == restored) {
        EXPECT_EQ(result.error(), "还原后校验失败，请检查备份。") << n;
      } else {
        EXPECT_EQ(now, FileContents(std::string("current = 1\n"))) << n << " " << result.error();
      }
      EXPECT_FALSE(has_temporary_files(codex.root)) << n;
      auto rows = list_codex_backups(codex.data);
      ASSERT_TRUE(rows.has_value());
      for (const Json& row : *rows) EXPECT_TRUE(load_codex_backup(codex.data, row["id"].get<std::string>()));
      // One backup comes from the setup and at most one from the restore itself.
      EXPECT_LE(rows->size(), 2u);
    }
    // Without this, reaching the limit would pass unnoticed with later file calls untested.
    EXPECT_TRUE(finished);
  }
}

TEST(CodexBackupPreview, MasksTheContentAndSummarizesIt) {
  Codex codex;
  std::string with_secret = codex.backup_of(std::string(
      "model = \"gpt-5\"\n[model_providers.custom]\nbase_url = \"https://relay.example\"\n"
      "experimental_bearer_token = \"sk-abcdefghijklmnop\" # key\nrequires_openai_auth = true\n"));
  auto preview = preview_codex_backup(codex.data, with_secret);
  ASSERT_TRUE(preview.has_value()) << preview.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : preview->items()) keys.push_back(key);
  // The vectors are compared in order, so moving a key in the preview fails here just as adding
  // one does.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "file", "created", "kind", "existed", "baseUrl",
                                            "keepOfficialLogin", "model", "content"}));
  // The summary field gets the normalized address with /v1, while the content below keeps the
  // address as written.
  EXPECT_EQ((*preview)["baseUrl"], "https://relay.example/v1");
  EXPECT_EQ((*preview)["model"], "gpt-5");
  EXPECT_EQ((*preview)["keepOfficialLogin"], true);
  EXPECT_EQ((*preview)["content"],
            "model = \"gpt-5\"\n[model_providers.custom]\nbase_url = \"https://relay.example\"\n"
            "experimental_bearer_token = \"（已隐藏）\" # key\nrequires_openai_auth = true\n");

  auto missing = preview_codex_backup(codex.data, codex.backup_of(std::nullopt));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ((*missing)["existed"], false);
  EXPECT_TRUE((*missing)["content"].is_null());
  EXPECT_TRUE((*missing)["baseUrl"].is_null());
  EXPECT_TRUE((*missing)["model"].is_null());

  // Listed, but not previewable.
  std::string not_utf8 = codex.backup_of(std::string("a = \"\xFF\"\n"));
  // The byte 0xFF cannot occur in UTF-8. The backup is still created and counted below, along with
  // the secret one and the absent one.
  auto refused = preview_codex_backup(codex.data, not_utf8);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "备份不是有效的 UTF-8 TOML。");
  EXPECT_EQ(list_codex_backups(codex.data)->size(), 3u);
}

}  // namespace
}  // namespace lumivane
