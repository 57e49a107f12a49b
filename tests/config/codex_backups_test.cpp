/*
 * Checks how configuration backups are created, loaded, listed, sorted, pruned and moved to the
 * Trash, on real files in a temporary folder. A backup is a folder named by its id under
 * data/backups, with a metadata.json and, if the target existed, a config.toml. Tests create
 * backups through Store::make with a fixed clock, then change the files directly and look at what
 * the store functions answer. Pruning tests replace the Trash with FakeTrash, whose static state
 * must be reset before it is counted on.
 */
#include "config/codex_backups.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "common/backup_crashes.h"
#include "common/temp_dir.h"
#include "common/use_home.h"
#include "support/json_reader.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

using testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;
namespace fs = std::filesystem;

// The one message for a backup folder or store that cannot be reached or created, whichever
// function reports it.
constexpr std::string_view kFileAccess = "无法读写文件，请检查目录和权限。";

SystemTime at_millis(std::int64_t millis) { return from_unix_millis(millis); }

// Paths for one test's backups. Nothing is created up front: the first backup makes data/backups
// itself. The target is never written either, since its earlier contents are passed in and only
// its path is recorded.
struct Store {
  TempDir dir;
  fs::path data() const { return dir.path() / "data"; }
  fs::path folder(std::string_view id) const { return data() / "backups" / std::string(id); }
  fs::path target() const { return dir.path() / "codex" / "config.toml"; }

  // Makes a backup whose creation time is exactly `millis`, so tests can choose the order of the
  // list. `before` is nullopt for a target that did not exist; the contents after the change are
  // always "new". A failure is reported and gives an empty record, so the caller goes on with an
  // empty id.
  CodexBackupMetadata make(const FileContents& before, std::int64_t millis = 1'700'000'000'000,
                           std::optional<Json> identity = std::nullopt) {
    FixedClock clock(at_millis(millis));
    CodexBackupOptions options;
    options.clock = &clock;
    auto made = create_codex_backup(data(), target(), before, std::string("new"), kCodexBackupKindConfigure,
                                    identity, options);
    EXPECT_TRUE(made.has_value()) << made.error();
    return made.value_or(CodexBackupMetadata{});
  }
};

TEST(CodexBackupStore, WritesTheRecordCompactlyAndLoadsItBack) {
  Store store;
  Json identity = {{"id", "relay"}, {"version", "1.0.0"}, {"digest", std::string(64, 'a')}};
  // The CR LF ending must come back unchanged, as the backup keeps bytes and not lines. The time
  // ends in 123 ms, which shows up as ".123Z" in the record.
  CodexBackupMetadata made = store.make(std::string("model = \"x\"\r\n"), 1'765'742'108'123, identity);

  EXPECT_TRUE(is_lowercase_uuid_v4(made.id));
  EXPECT_EQ(read_bytes(store.folder(made.id) / "config.toml"), "model = \"x\"\r\n");
  std::string expected = R"({"id":")" + made.id + R"(","target":")" + store.target().string() +
                         R"(","kind":"configure","created":"2025-12-14T19:55:08.123Z","existed":true,"beforeHash":")" +
                         fingerprint_contents(std::string("model = \"x\"\r\n")) + R"(","afterHash":")" +
                         fingerprint_contents(std::string("new")) +
                         R"(","mode":384,"template":{"id":"relay","version":"1.0.0","digest":")" + std::string(64, 'a') +
                         R"("}})";
  // The comparison is on bytes, so it pins the key order and the lack of spaces and of a final
  // newline.
  EXPECT_EQ(read_bytes(store.folder(made.id) / "metadata.json"), expected);

  auto loaded = load_codex_backup(store.data(), made.id);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->content, std::optional<std::string>("model = \"x\"\r\n"));
  EXPECT_EQ(loaded->metadata.template_identity, std::optional<Json>(identity));
  EXPECT_EQ(loaded->metadata.kind, "configure");
}

TEST(CodexBackupStore, MissingAndEmptyFilesAreDifferentBackups) {
  Store store;
  // An identity of JSON null is treated like none at all: the record below has no template key,
  // and loading gives nullopt.
  CodexBackupMetadata missing = store.make(std::nullopt, 1, Json(nullptr));
  CodexBackupMetadata empty = store.make(std::string());

  EXPECT_FALSE(fs::exists(store.folder(missing.id) / "config.toml"));
  EXPECT_EQ(missing.before_hash, fingerprint_contents(std::nullopt));
  EXPECT_EQ(read_bytes(store.folder(missing.id) / "metadata.json").find("template"), std::string::npos);
  // Restoring depends on this difference: nullopt means there was no file before, while an empty
  // string means there was an empty one.
  auto loaded_missing = load_codex_backup(store.data(), missing.id);
  ASSERT_TRUE(loaded_missing.has_value());
  EXPECT_FALSE(loaded_missing->content.has_value());
  EXPECT_FALSE(loaded_missing->metadata.template_identity.has_value());

  auto loaded_empty = load_codex_backup(store.data(), empty.id);
  ASSERT_TRUE(loaded_empty.has_value());
  EXPECT_EQ(loaded_empty->content, std::optional<std::string>(""));

  // A stray config.toml beside a record of a missing file is not looked at.
  write_bytes(store.folder(missing.id) / "config.toml", "stray");
  EXPECT_TRUE(load_codex_backup(store.data(), missing.id).has_value());
  // Nor is any other file in the folder.
  write_bytes(store.folder(empty.id) / "notes.txt", "x");
  EXPECT_TRUE(load_codex_backup(store.data(), empty.id).has_value());
}

TEST(CodexBackupStore, RecordReaderIsStrict) {
  const std::string id = "3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6a";
  // Ends in a comma, so each case below supplies the remaining fields and the closing brace.
  const std::string head = R"({"id":")" + id + R"(","target":"/t","kind":"configure","created":"c","existed":false,)" +
                           R"("beforeHash":"b","afterHash":"a",)";
  // Unknown keys are ignored, but a repeated key is refused, even the optional template. The mode
  // must be a whole number from 0 to 4294967295; one more fails. JSON white space may surround the
  // record, while a byte order mark or trailing text may not. A record may also be an array of the
  // nine values in order, and then the template cannot be left out: eight or ten values fail.
  // Texts such as the target or the creation time are not checked for meaning here, so "/t" and
  // "c" pass.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {head + R"("mode":384})", true},
      {head + R"("mode":384,"extra":{"a":1},"template":null})", true},
      {head + R"("mode":0,"template":[1,2]})", true},
      {head + R"("mode":4294967295})", true},
      {" \t\r\n" + head + R"("mode":384})" + "\n ", true},
      {R"([")" + id + R"(","/t","configure","c",false,"b","a",384,null])", true},
      {R"([")" + id + R"(","/t","configure","c",false,"b","a",384])", false},
      {R"([")" + id + R"(","/t","configure","c",false,"b","a",384,null,1])", false},
      {head + R"("mode":4294967296})", false},
      {head + R"("mode":-1})", false},
      {head + R"("mode":1.5})", false},
      {head + R"("mode":"384"})", false},
      {head + R"("mode":384,"id":"x"})", false},
      {head + R"("mode":384,"template":1,"template":2})", false},
      {head.substr(0, head.size() - 1) + "}", false},  // mode missing
      {"\xEF\xBB\xBF" + head + R"("mode":384})", false},
      {head + R"("mode":384} x)", false},
      {R"({"id":")" + id + R"(","target":"/t","kind":"configure","created":"c","existed":"false",)" +
           R"("beforeHash":"b","afterHash":"a","mode":384})",
       false},
      {R"({"id":1,"target":"/t","kind":"configure","created":"c","existed":false,)" +
           std::string(R"("beforeHash":"b","afterHash":"a","mode":384})"),
       false},
      {"null", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_codex_backup_metadata(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    if (!parsed) {
      // Whatever the cause, the reader gives one message, so callers cannot tell a syntax error
      // from a wrong type.
      EXPECT_EQ(parsed.error(), "备份记录损坏。");
    }
  }
  // The table only shows that a null template is accepted; this shows that it reads as no
  // template.
  auto with_null = parse_codex_backup_metadata(head + R"("mode":384,"template":null})");
  ASSERT_TRUE(with_null.has_value());
  EXPECT_FALSE(with_null->template_identity.has_value());
}

TEST(CodexBackupStore, LoadRefusesEveryBrokenBackup) {
  Store store;
  CodexBackupMetadata good = store.make(std::string("a = 1\n"));
  const std::string id = good.id;
  std::string upper = id;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // With a folder of the upper-case name in place, the refusal must come from the form of the id
  // and not from a missing folder.
  fs::create_directories(store.folder(upper));

  std::string without_hyphens = id;
  std::erase(without_hyphens, '-');
  // None of these may be used as a path. Two of them, "../" plus the id from its fourth character
  // and the id with its last character replaced by "/", are 36 characters long like a real id, so
  // a check of the length would not stop them.
  for (std::string bad : {upper, "{" + id + "}", without_hyphens, "urn:uuid:" + id, std::string(".."),
                          "../" + id.substr(3), id.substr(0, 35) + "/", std::string()}) {
    auto loaded = load_codex_backup(store.data(), bad);
    ASSERT_FALSE(loaded.has_value()) << bad;
    EXPECT_EQ(loaded.error(), "备份编号无效。") << bad;
  }

  // An ASSERT in here leaves only the lambda, so the test carries on with its next step after a
  // failure.
  auto expect_error = [&](std::string_view backup_id, std::string_view message) {
    auto loaded = load_codex_backup(store.data(), backup_id);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), message);
  };
  // Not there at all: a folder that cannot be examined.
  expect_error("00000000-0000-4000-8000-000000000000", kFileAccess);

  const fs::path folder = store.folder(id);
  // Kept so that the record can be altered from the same start each time and put back at the end.
  const std::string metadata = read_bytes(folder / "metadata.json");

  // The new contents have the same length as the old ones, so only the recorded hash can tell them
  // apart.
  write_bytes(folder / "config.toml", "a = 2\n");
  expect_error(id, "备份校验失败，已停止操作。");
  fs::remove(folder / "config.toml");
  expect_error(id, "备份内容丢失。");
  fs::create_directory(folder / "config.toml");
  expect_error(id, "配置必须是普通文件，不支持符号链接。");
  fs::remove(folder / "config.toml");
  // The link leads to the very bytes that were backed up, so it is refused for being a link and
  // not for a wrong hash.
  write_bytes(store.dir.path() / "elsewhere", "a = 1\n");
  fs::create_symlink(store.dir.path() / "elsewhere", folder / "config.toml");
  expect_error(id, "配置必须是普通文件，不支持符号链接。");
  fs::remove(folder / "config.toml");
  write_bytes(folder / "config.toml", "a = 1\n");
  // Confirms that the backup is whole again; otherwise the record tests below could fail for a
  // leftover reason.
  ASSERT_TRUE(load_codex_backup(store.data(), id).has_value());

  auto with_record = [&](const std::string& text) { write_bytes(folder / "metadata.json", text); };
  // Changes the first match in the intact record. The text must be there: a failed find would make
  // replace throw.
  auto replaced = [&](std::string from, std::string to) {
    std::string text = metadata;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Three kinds are accepted, "configure", "switch" and "switch-channel", and the letter case
  // counts.
  with_record(replaced("\"kind\":\"configure\"", "\"kind\":\"switch\""));
  EXPECT_TRUE(load_codex_backup(store.data(), id).has_value());
  with_record(replaced("\"kind\":\"configure\"", "\"kind\":\"switch-channel\""));
  EXPECT_TRUE(load_codex_backup(store.data(), id).has_value());
  with_record(replaced("\"kind\":\"configure\"", "\"kind\":\"Configure\""));
  expect_error(id, "备份记录损坏。");
  // Here the folder has the right name and the record holds the upper-case form of its id, which
  // makes the record count as damaged.
  with_record(replaced("\"id\":\"" + id, "\"id\":\"" + upper));
  expect_error(id, "备份记录损坏。");
  with_record("\xEF\xBB\xBF" + metadata);
  expect_error(id, "备份记录损坏。");
  fs::remove(folder / "metadata.json");
  expect_error(id, "备份记录不存在。");
  // The link leads to a file that is no record at all, yet the message is the one for links, so
  // the file type is looked at before the contents.
  fs::create_symlink(store.dir.path() / "elsewhere", folder / "metadata.json");
  expect_error(id, "配置必须是普通文件，不支持符号链接。");
  fs::remove(folder / "metadata.json");
  with_record(metadata);

  // The backup folder or the store itself replaced by a link, or by a file.
  fs::rename(folder, store.dir.path() / "moved");
  // Everything behind the link is intact, so only the link itself can be the cause of the refusal.
  fs::create_directory_symlink(store.dir.path() / "moved", folder);
  expect_error(id, "备份目录无效。");
  fs::remove(folder);
  write_bytes(folder, "");
  expect_error(id, "备份目录无效。");
  fs::remove(folder);
  fs::rename(store.dir.path() / "moved", folder);
  // The folder is back in place and loads, so the next refusals come from the store folder above
  // it.
  ASSERT_TRUE(load_codex_backup(store.data(), id).has_value());

  fs::rename(store.data() / "backups", store.dir.path() / "real-store");
  fs::create_directory_symlink(store.dir.path() / "real-store", store.data() / "backups");
  expect_error(id, "备份目录无效。");
  // Removes the link and not the store it leads to. With no store folder, the message changes from
  // an invalid folder to a failed file access.
  fs::remove(store.data() / "backups");
  expect_error(id, kFileAccess);
}

TEST(CodexBackupStore, ListsIntactBackupsNewestFirstWithTheirSummary) {
  Store store;
  // A store that does not exist is an error and not an empty list.
  auto missing_store = list_codex_backups(store.data());
  ASSERT_FALSE(missing_store.has_value());
  EXPECT_EQ(missing_store.error(), kFileAccess);

  // The times are given out of order: 1000, 3000, 2000 and 500 ms. The damaged one at 2000 drops
  // out, so the rows must come as 3000, 1000, 500.
  CodexBackupMetadata older = store.make(std::nullopt, 1'000);
  CodexBackupMetadata newer = store.make(std::string("model = \"gpt-5\"\n"
                                                     "[model_providers.custom]\n"
                                                     "base_url = \"https://relay.example/\"\n"
                                                     "experimental_bearer_token = \"sk-secret-value-123\"\n"
                                                     "requires_openai_auth = true\n"),
                                         3'000);
  CodexBackupMetadata broken = store.make(std::string("x = 1\n"), 2'000);
  write_bytes(store.folder(broken.id) / "config.toml", "x = 2\n");
  // The contents match their hash, so this backup is intact although it cannot be parsed; it is
  // listed with a null baseUrl and false for the login.
  CodexBackupMetadata not_toml = store.make(std::string("not = = toml"), 500);
  fs::create_directories(store.data() / "backups" / "not-a-backup");
  write_bytes(store.data() / "backups" / "stray-file", "");
  // An upper-case link to an intact backup must not add a second row for it.
  std::string upper = newer.id;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  fs::create_directory_symlink(store.folder(newer.id), store.folder(upper));

  auto rows = list_codex_backups(store.data());
  ASSERT_TRUE(rows.has_value()) << rows.error();
  Json expected = Json::array();
  expected.push_back({{"id", newer.id},
                      {"file", store.target().string()},
                      {"created", "1970-01-01T00:00:03.000Z"},
                      {"kind", "configure"},
                      {"existed", true},
                      {"baseUrl", "https://relay.example/v1"},
                      {"keepOfficialLogin", true}});
  expected.push_back({{"id", older.id},
                      {"file", store.target().string()},
                      {"created", "1970-01-01T00:00:01.000Z"},
                      {"kind", "configure"},
                      {"existed", false},
                      {"baseUrl", nullptr},
                      {"keepOfficialLogin", false}});
  expected.push_back({{"id", not_toml.id},
                      {"file", store.target().string()},
                      {"created", "1970-01-01T00:00:00.500Z"},
                      {"kind", "configure"},
                      {"existed", true},
                      {"baseUrl", nullptr},
                      {"keepOfficialLogin", false}});
  EXPECT_EQ(*rows, expected);
  // The saved config holds a bearer token, and no part of a row may carry it.
  EXPECT_EQ(rows->dump().find("sk-secret"), std::string::npos);

  // Removed after start-up: the listing fails, the next backup makes it again.
  fs::remove_all(store.data() / "backups");
  EXPECT_FALSE(list_codex_backups(store.data()).has_value());
  store.make(std::nullopt);
  EXPECT_EQ(list_codex_backups(store.data())->size(), 1u);
}

TEST(CodexBackupStore, SortsByCreatedTextNewestFirstAndStably) {
  // Passing a discarded value makes a row without any "created" key, as opposed to one whose value
  // is null.
  auto row = [](Json created, int tag) {
    Json r = {{"tag", tag}};
    if (!created.is_discarded()) r["created"] = created;
    return r;
  };
  // Rows 1, 3 and 7 have no text to sort by, so they go last in the order they came. Rows 2 and 4
  // are equal and keep their order. Row 5 is the same text without its "Z", and a shorter prefix
  // sorts as older.
  Json rows = Json::array({row(Json::value_t::discarded, 1), row("2026-01-01T00:00:00.000Z", 2), row(5, 3),
                           row("2026-01-01T00:00:00.000Z", 4), row("2026-01-01T00:00:00.000", 5),
                           row("2027-01-01T00:00:00.000Z", 6), row(nullptr, 7), row("\xC3\xA9", 8),
                           row("z", 9)});
  sort_backup_rows(rows);
  std::vector<int> order;
  for (const Json& r : rows) order.push_back(r["tag"].get<int>());
  // Bytes compare unsigned: "é" (0xC3) sorts above "z".
  EXPECT_EQ(order, (std::vector<int>{8, 9, 6, 2, 4, 5, 1, 3, 7}));
}

// A Trash stand-in that counts moves and refuses the n-th one.
struct FakeTrash {
  static inline int moves = 0;
  static inline int refuse_at = -1;
  static inline std::vector<fs::path> moved;
  static Status trash(const fs::path& folder) {
    // The refused call is counted too, so a later call would be accepted again. The count starts
    // at 1, so a refuse_at of -1 never matches.
    if (++moves == refuse_at) return fail("no");
    moved.push_back(folder);
    // Two levels up from the backup is the data folder: the backup lands beside the store as
    // "trashed-" plus its id, where listing does not find it.
    fs::rename(folder, folder.parent_path().parent_path() / ("trashed-" + folder.filename().string()));
    return {};
  }
  // The members are static and outlive a test, so counts and moves from an earlier test would
  // otherwise be added to the next.
  static void reset(int refuse = -1) {
    moves = 0;
    refuse_at = refuse;
    moved.clear();
  }
};

TEST(CodexBackupStore, PruneKeepsTheNewBackupAndTheNineNewestOthers) {
  Store store;
  std::vector<std::string> ids;
  // Backup i is created at 1000 * (i + 1) ms, so a higher index means a newer backup.
  for (int i = 0; i < 12; ++i) ids.push_back(store.make(std::string("n = ") + std::to_string(i), 1'000 * (i + 1)).id);
  // Damaged backups are neither counted nor moved.
  CodexBackupMetadata damaged = store.make(std::string("x"), 1);
  write_bytes(store.folder(damaged.id) / "config.toml", "y");
  // The new backup is older than all others and still counts.
  CodexBackupMetadata fresh = store.make(std::nullopt, 0);

  CodexBackupOptions options;
  options.trash = &FakeTrash::trash;
  FakeTrash::reset();
  // The backup named by the answer is kept whatever its age. Of the 12 others the nine newest,
  // ids[3] to ids[11], stay as well, so ids[2], ids[1] and ids[0] go, newest first. That leaves
  // ten.
  Json answer = {{"file", "/x"}, {"backupId", fresh.id}};
  EXPECT_EQ(prune_codex_backups(answer, store.data(), options), answer);
  ASSERT_EQ(FakeTrash::moved.size(), 3u);
  EXPECT_EQ(FakeTrash::moved[0].filename(), ids[2]);
  EXPECT_EQ(FakeTrash::moved[1].filename(), ids[1]);
  EXPECT_EQ(FakeTrash::moved[2].filename(), ids[0]);
  EXPECT_EQ(list_codex_backups(store.data())->size(), 10u);
  EXPECT_TRUE(fs::exists(store.folder(damaged.id)));

  // Ten intact now: nothing more goes.
  FakeTrash::reset();
  EXPECT_EQ(prune_codex_backups(answer, store.data(), options), answer);
  EXPECT_TRUE(FakeTrash::moved.empty());
}

TEST(CodexBackupStore, PruneStopsAtTheFirstFailedMoveWithAWarning) {
  Store store;
  std::vector<std::string> ids;
  for (int i = 0; i < 13; ++i) ids.push_back(store.make(std::string("n = 1"), 1'000 * (i + 1)).id);
  CodexBackupOptions options;
  options.trash = &FakeTrash::trash;
  // Of 13 backups, ids[12] is the new one and ids[3] to ids[11] are the nine others kept. Three
  // are left to move, and the third move, ids[0], is the one refused.
  FakeTrash::reset(3);
  Json answer = {{"file", "/x"}, {"backupId", ids[12]}};
  Json pruned = prune_codex_backups(answer, store.data(), options);
  // The configuration itself has succeeded by then, so a failed clean-up adds a warning to the
  // answer and does not turn it into an error.
  answer["warning"] = "配置已完成，但旧备份清理失败，请到历史备份中检查。";
  EXPECT_EQ(pruned, answer);
  // The warning comes after the keys that were there before.
  EXPECT_EQ(pruned.back(), answer["warning"]);
  EXPECT_EQ(FakeTrash::moved.size(), 2u);
  EXPECT_FALSE(fs::exists(store.folder(ids[2])));
  EXPECT_FALSE(fs::exists(store.folder(ids[1])));
  EXPECT_TRUE(fs::exists(store.folder(ids[0])));

  // A listing that fails is a warning too.
  fs::remove_all(store.data() / "backups");
  EXPECT_TRUE(prune_codex_backups({{"backupId", ids[0]}}, store.data(), options).contains("warning"));
}

TEST(CodexBackupStore, PruneActsOnlyOnAnAnswerWithABackupId) {
  Store store;  // no store folder: a listing would fail and warn
  CodexBackupOptions options;
  options.trash = &FakeTrash::trash;
  // A missing, numeric or null id and an answer that is no object all come back unchanged. A
  // warning would mean that the store had been listed after all.
  for (Json answer : {Json{{"file", "/x"}}, Json{{"backupId", 5}}, Json{{"backupId", nullptr}}, Json::array()}) {
    EXPECT_EQ(prune_codex_backups(answer, store.data(), options), answer) << answer;
  }
}

// Backups killed midway leave folders without a record, some with a copy of
// the key; the pruning after a later backup removes them once they are old.
TEST(CodexBackupStore, PruneRemovesTheFoldersOfBackupsKilledMidway) {
  Store store;
  const FileContents before = std::string("[model_providers.relay]\nexperimental_bearer_token = \"sk-old\"\n");
  // The backup's file calls go through the `ops` passed in. Its result is dropped because these
  // runs matter only for what they leave on disk.
  testing::kill_after_each_call([&](const FileOps& ops) {
    CodexBackupOptions options;
    options.ops = &ops;
    (void)create_codex_backup(store.data(), store.target(), before, std::string("new"), kCodexBackupKindConfigure,
                              std::nullopt, options);
  });
  CodexBackupOptions options;
  options.trash = &FakeTrash::trash;
  FakeTrash::reset();
  testing::expect_pruning_removes_what_kills_left(
      store.data() / "backups",
      [&] {
        // Each round makes a complete backup and prunes with its id, as a real change would.
        // Getting the same answer back means that no warning was added.
        Json answer = {{"file", store.target().string()}, {"backupId", store.make(before).id}};
        EXPECT_EQ(prune_codex_backups(answer, store.data(), options), answer);
      },
      [&] { return list_codex_backups(store.data()).value(); });
  // Leftover folders are removed without passing through the Trash, which is used for complete
  // backups only.
  EXPECT_TRUE(FakeTrash::moved.empty());
}

TEST(CodexBackupStore, CreateFailuresLeaveNoUsableBackup) {
  Store store;
  fs::create_directories(store.data());
  // A plain file under the store's name makes it impossible to create the folder.
  write_bytes(store.data() / "backups", "a file where the store must be");
  auto blocked = create_codex_backup(store.data(), store.target(), std::string("a"), std::nullopt, "configure",
                                     std::nullopt);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), kFileAccess);
  fs::remove(store.data() / "backups");

  // The byte 0xFF never occurs in UTF-8, so this path cannot be written into the JSON record.
  auto not_utf8 = create_codex_backup(store.data(), store.dir.path() / "\xFF" / "config.toml", std::string("a"),
                                      std::nullopt, "configure", std::nullopt);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error(), "配置路径无效。");
  // The path is refused before anything is created: the store, cleared away above, has not come
  // back.
  EXPECT_FALSE(fs::exists(store.data() / "backups"));
}

TEST(CodexBackupStore, TrashMovesTheFolderOrKeepsItWithTheMessage) {
  Store store;
  const fs::path home = store.dir.path() / "home";
  fs::create_directories(home / ".local/share");
  // Must come before the calls below, which use the real Trash function: it finds its folder
  // through these variables. They stay set for the rest of the process.
  testing::use_home(home);
  CodexBackupMetadata kept = store.make(std::string("a = 1\n"));
  CodexBackupMetadata gone = store.make(std::nullopt);

  auto refused = trash_codex_backup(store.data(), "not-an-id");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "备份编号无效。");

  ASSERT_TRUE(trash_codex_backup(store.data(), gone.id).has_value());
  EXPECT_FALSE(fs::exists(store.folder(gone.id)));
  // The folder keeps its id as its name in the Trash, with the record still inside.
  EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files" / gone.id / "metadata.json"));

  fs::remove_all(home / ".local/share/Trash");
  // A file where the Trash folder must be makes the move fail.
  write_bytes(home / ".local/share/Trash", "not a folder");
  auto failed = trash_codex_backup(store.data(), kept.id);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "无法移至废纸篓，备份已保留。");
  // Loading checks the record and the hash, so this shows that the failed move left the backup
  // whole and not merely present.
  EXPECT_TRUE(load_codex_backup(store.data(), kept.id).has_value());
}

}  // namespace
}  // namespace lumivane
