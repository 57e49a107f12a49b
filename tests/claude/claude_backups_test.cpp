/*
 * Checks how backups of settings.json are recorded, verified, previewed, listed and pruned. Apart
 * from the record test, the tests lay out backups through Store in a temporary home, one folder
 * per id with a metadata.json and, when there was content, a settings.json. They then damage or
 * add entries and compare the answers with exact error messages or ids. Loading is strict about
 * the record, the content hash and the kind of folder entry, and listing and pruning work on the
 * backups that pass.
 */
#include "claude/claude_backups.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "common/failed_with.h"
#include "common/temp_dir.h"
#include "common/use_home.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::use_home;
using testing::write_bytes;

// Member order matters: dir is initialised from home, so home must be declared first. The home is
// redirected before any backup exists because pruning moves folders to the Trash below it.
struct Store {
  TempDir home;
  fs::path dir = home / "claude-backups";
  Store() {
    use_home(home.path());
    fs::create_directories(dir);
  }

  // A backup written the way the writer lays it out.
  std::string add(std::string created, FileContents content, std::string kind = "configure",
                  std::string id = new_uuid_v4()) {
    fs::create_directories(dir / id);
    // Without content no settings.json is written, existed is false and the hash is that of an
    // absent file, the state a first configure records.
    if (content) write_bytes(dir / id / "settings.json", *content);
    ClaudeBackup record{id, "/home/u/.claude/settings.json", std::move(created), std::move(kind),
                        content.has_value(), fingerprint_contents(content)};
    write_bytes(dir / id / "metadata.json", serialize_claude_backup(record).value());
    return id;
  }
  std::string metadata(const std::string& id) { return testing::read_bytes(dir / id / "metadata.json"); }
};

std::vector<std::string> listed_ids(const fs::path& dir) {
  std::vector<std::string> ids;
  const Json rows = list_claude_backups(dir).value();
  for (const Json& row : rows) ids.push_back(row["id"].get<std::string>());
  return ids;
}

TEST(ClaudeBackups, RecordIsCompactJsonInFieldOrder) {
  ClaudeBackup record{"id", "/p/设置/settings.json", "2025-01-02T03:04:05+00:00", "restore", false, "ab"};
  EXPECT_EQ(serialize_claude_backup(record).value(),
            R"({"id":"id","file":"/p/设置/settings.json","created":"2025-01-02T03:04:05+00:00",)"
            R"("kind":"restore","existed":false,"hash":"ab"})");
  // The byte 0xFF cannot occur in UTF-8, so a path holding it has no JSON form and serialising
  // fails instead of altering the path.
  record.file = "/p/\xFF/settings.json";
  EXPECT_FALSE(serialize_claude_backup(record).has_value());

  Result<ClaudeBackup> from_array = deserialize_claude_backup(R"( ["i","f","c","configure",true,"h"] )");
  ASSERT_TRUE(from_array.has_value());
  EXPECT_EQ(from_array->file, "f");
  EXPECT_TRUE(from_array->existed);
  // Too few values, too many, a string for the boolean, a number for the id, a bare string and two
  // documents in a row give the same error.
  for (const char* bad : {R"(["i","f","c","configure",true])", R"(["i","f","c","configure",true,"h",1])",
                          R"({"id":"i","file":"f","created":"c","kind":"k","existed":"true","hash":"h"})",
                          R"({"id":1,"file":"f","created":"c","kind":"k","existed":true,"hash":"h"})", "\"x\"",
                          "{} {}"}) {
    ASSERT_FAILED_WITH(deserialize_claude_backup(bad), "备份记录损坏。") << bad;
  }
}

TEST(ClaudeBackups, LoadVerifiesEveryPart) {
  Store store;
  const std::string good = store.add("2025-01-01T00:00:00+00:00", "{\"a\":1}\n");
  Result<LoadedClaudeBackup> loaded = load_claude_backup(store.dir, good);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->content, FileContents("{\"a\":1}\n"));

  // Replaces the first occurrence of from, which must be present: std::string::replace throws when
  // find returns npos.
  auto rewrite_metadata = [&](const std::string& id, const std::string& from, const std::string& to) {
    std::string text = store.metadata(id);
    text.replace(text.find(from), from.size(), to);
    write_bytes(store.dir / id / "metadata.json", text);
  };

  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // This folder exists under the upper-case name, so the refusal has to come from the id check and
  // not from a missing folder.
  fs::create_directories(store.dir / upper);
  std::string no_hyphens = good;
  std::erase(no_hyphens, '-');

  // An unknown member is ignored, and the time "c" loads too: created need not be a date for a
  // backup to verify.
  const std::string extra_key = store.add("c", std::nullopt);
  rewrite_metadata(extra_key, "{", R"({"note":[1],)");
  const std::string missing_existed = store.add("c", std::nullopt);
  rewrite_metadata(missing_existed, R"("existed":false,)", "");
  const std::string twice_existed = store.add("c", std::nullopt);
  rewrite_metadata(twice_existed, R"("existed":false,)", R"("existed":false,"existed":false,)");
  // The first match is the id member, so the record now names another id than its folder.
  const std::string other_id = store.add("c", std::nullopt);
  rewrite_metadata(other_id, other_id, new_uuid_v4());
  const std::string switch_kind = store.add("c", std::nullopt, "switch");
  const std::string lost_content = store.add("c", "x");
  fs::remove(store.dir / lost_content / "settings.json");
  // The record says no file existed, so the stray file is not taken as content and the backup
  // loads with none.
  const std::string stray_content = store.add("c", std::nullopt);
  write_bytes(store.dir / stray_content / "settings.json", "stray");
  // The new text has the same length, so the hash and not the size reveals the change.
  const std::string changed_byte = store.add("c", "{\"a\":1}");
  write_bytes(store.dir / changed_byte / "settings.json", "{\"a\":2}");
  const std::string no_metadata = new_uuid_v4();
  fs::create_directories(store.dir / no_metadata);
  const std::string linked = new_uuid_v4();
  fs::create_directory_symlink(store.dir / good, store.dir / linked);
  const std::string file_not_folder = new_uuid_v4();
  write_bytes(store.dir / file_not_folder, "");
  const std::string metadata_folder = new_uuid_v4();
  fs::create_directories(store.dir / metadata_folder / "metadata.json");

  struct Case {
    std::string id;
    const char* message;  // nullptr: loads
  } cases[] = {
      {upper, "备份编号无效。"},
      {no_hyphens, "备份编号无效。"},
      {"{" + good + "}", "备份编号无效。"},
      {"../" + good.substr(3), "备份编号无效。"},
      {new_uuid_v4(), "备份不存在。"},
      {no_metadata, "备份不存在。"},
      {linked, "备份目录无效。"},
      {file_not_folder, "备份目录无效。"},
      {metadata_folder, "配置必须是普通文件，不支持符号链接。"},
      {extra_key, nullptr},
      {missing_existed, "备份记录损坏。"},
      {twice_existed, "备份记录损坏。"},
      {other_id, "备份记录损坏。"},
      {switch_kind, "备份记录损坏。"},
      {lost_content, "备份内容丢失。"},
      {stray_content, nullptr},
      {changed_byte, "备份校验失败。"},
  };
  for (const Case& c : cases) {
    Status checked = check_claude_backup(store.dir, c.id);
    if (c.message == nullptr) {
      EXPECT_TRUE(checked.has_value()) << c.id << " " << (checked ? "" : checked.error());
    } else {
      // An unexpected success is compared as "loaded", so the failure shows it and error() is not
      // called on a success.
      EXPECT_EQ(checked ? "loaded" : checked.error(), c.message) << c.id;
    }
  }
  EXPECT_EQ(load_claude_backup(store.dir, stray_content)->content, std::nullopt);

  // Only the verified backups are listed.
  std::set<std::string> ids;
  // A set, because several backups share the time "c" and equal times come in folder order, which
  // the test cannot predict.
  for (const std::string& id : listed_ids(store.dir)) ids.insert(id);
  EXPECT_EQ(ids, (std::set<std::string>{good, extra_key, stray_content}));

  ASSERT_FAILED_WITH(check_claude_backup(store.home / "nowhere", good), "备份不存在。");
  fs::create_directory_symlink(store.dir, store.home / "linked-backups");
  ASSERT_FAILED_WITH(check_claude_backup(store.home / "linked-backups", good), "备份目录无效。");
}

TEST(ClaudeBackups, PreviewShowsOnlyTheMaskedSummary) {
  Store store;
  // The token is to be masked, the address loses its "/v1", and PRIVATE and other are left out:
  // the preview shows chosen members, not the file's text.
  const std::string with_token = store.add(
      "2025-01-01T00:00:00+00:00",
      R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-secret-token-123","ANTHROPIC_BASE_URL":"https://relay.example/v1",)"
      R"("ANTHROPIC_MODEL":"m-1","PRIVATE":"p"},"other":1})");
  Result<Json> row = preview_claude_backup(store.dir, with_token);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->dump(),
            Json({{"id", with_token},
                  {"file", "/home/u/.claude/settings.json"},
                  {"created", "2025-01-01T00:00:00+00:00"},
                  {"kind", "configure"},
                  {"existed", true},
                  {"baseUrl", "https://relay.example"},
                  {"model", "m-1"},
                  {"keepOfficialLogin", false},
                  {"content", "{\n  \"env\": {\n    \"ANTHROPIC_BASE_URL\": \"https://relay.example\",\n"
                              "    \"ANTHROPIC_MODEL\": \"m-1\",\n    \"ANTHROPIC_AUTH_TOKEN\": \"（已隐藏）\"\n"
                              "  }\n}\n"}})
                .dump());
  EXPECT_EQ(row->dump().find("sk-secret"), std::string::npos);

  const std::string none = store.add("2025-01-01T00:00:00+00:00", std::nullopt);
  row = preview_claude_backup(store.dir, none);
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE((*row)["content"].is_null());
  EXPECT_TRUE((*row)["baseUrl"].is_null());
  EXPECT_TRUE((*row)["model"].is_null());

  // An array is valid JSON and its hash matches, so the backup verifies; the preview then fails on
  // its shape.
  const std::string broken = store.add("2025-01-01T00:00:00+00:00", "[]");
  ASSERT_FAILED_WITH(preview_claude_backup(store.dir, broken), "settings.json 和 env 必须是 JSON 对象。");
}

TEST(ClaudeBackups, ListIsNewestFirstAndStable) {
  Store store;
  EXPECT_EQ(list_claude_backups(store.dir).value(), Json::array());
  const std::string older = store.add("2025-01-01T00:00:00+00:00", "{}");
  // Half a second after older: the texts first differ at '.' (0x2E) against '+' (0x2B), so newer
  // is the greater by text as well as by time.
  const std::string newer = store.add("2025-01-01T00:00:00.5+00:00", "{}");
  const std::string same_a = store.add("2024-06-01T00:00:00+00:00", "{}");
  const std::string same_b = store.add("2024-06-01T00:00:00+00:00", std::nullopt);
  fs::create_directories(store.dir / "not-a-backup");
  write_bytes(store.dir / "stray.txt", "x");

  // Equal times keep the order in which the folder gives its entries.
  std::vector<std::string> folder_order;
  // The order a directory iterator gives is unspecified, so it is read here and not assumed from
  // the order of creation.
  for (const auto& entry : fs::directory_iterator(store.dir)) {
    std::string name = entry.path().filename().string();
    if (name == same_a || name == same_b) folder_order.push_back(name);
  }
  std::vector<std::string> expected = {newer, older};
  expected.insert(expected.end(), folder_order.begin(), folder_order.end());
  EXPECT_EQ(listed_ids(store.dir), expected);
  EXPECT_FALSE(list_claude_backups(store.dir).value()[0].contains("content"));

  fs::remove_all(store.dir);
  ASSERT_FAILED_WITH(list_claude_backups(store.dir), "无法读取备份。");
  write_bytes(store.dir, "a file");
  ASSERT_FAILED_WITH(list_claude_backups(store.dir), "无法读取备份。");
}

// Two padded digits make the text sort like the days. Day 0 gives "2025-01-00", which is no real
// date but sorts before day 1.
std::string created_at(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "2025-01-%02dT00:00:00+00:00", n);
  return text;
}

// Thirteen backups verify: days 1 to 12 and fresh. Ten stay, so three go; fresh has the lowest
// time but is protected by its id, which leaves days 12 to 4 beside it and sends days 1 to 3 to
// the Trash.
TEST(ClaudeBackups, PruneKeepsTenVerifiedBackupsAndTrashesTheRest) {
  Store store;
  std::vector<std::string> older;  // oldest first
  for (int day = 1; day <= 12; ++day) older.push_back(store.add(created_at(day), "{}"));
  const std::string damaged = store.add(created_at(0), "{}");
  write_bytes(store.dir / damaged / "settings.json", "changed");
  // The new one is not necessarily the newest by its text.
  const std::string fresh = store.add(created_at(0), std::nullopt);

  ASSERT_TRUE(prune_claude_backups(store.dir, fresh).has_value());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(fs::exists(store.dir / older[i])) << i;
    EXPECT_TRUE(fs::exists(store.home / ".local/share/Trash/files" / older[i] / "metadata.json")) << i;
  }
  EXPECT_EQ(listed_ids(store.dir).size(), 10u);
  EXPECT_TRUE(fs::exists(store.dir / fresh));
  EXPECT_TRUE(fs::exists(store.dir / damaged)) << "unverifiable backups are neither counted nor removed";
}

// A plain function cannot capture the id, so the test passes it through this variable and must set
// it before pruning.
std::string refused_id;
Status trash_refusing_one(const fs::path& folder) {
  if (folder.filename() == refused_id) return fail("refused");
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return {};
}

// Fourteen backups verify: days 1 to 13 and day 20. Day 20 and days 13 to 5 stay; day 4 goes, day
// 3 is refused, and days 2 and 1 must remain because pruning stops there.
TEST(ClaudeBackups, PruneStopsAtTheFirstRefusedMove) {
  Store store;
  std::vector<std::string> older;
  for (int day = 1; day <= 13; ++day) older.push_back(store.add(created_at(day), "{}"));
  const std::string fresh = store.add(created_at(20), "{}");
  // Surplus, newest first: day 4, 3 (refused), 2, 1.
  refused_id = older[2];
  ASSERT_FAILED_WITH(prune_claude_backups(store.dir, fresh, &trash_refusing_one), "无法移至废纸篓，备份已保留。");
  EXPECT_FALSE(fs::exists(store.dir / older[3]));
  EXPECT_TRUE(fs::exists(store.dir / older[2]));
  EXPECT_TRUE(fs::exists(store.dir / older[1]));
  EXPECT_TRUE(fs::exists(store.dir / older[0]));

  ASSERT_FAILED_WITH(trash_claude_backup(store.dir, "not-an-id"), "备份编号无效。");
}

}  // namespace
}  // namespace lumivane
