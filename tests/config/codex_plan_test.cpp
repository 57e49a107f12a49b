/*
 * Follows a configuration change from plan to disk. Planning computes the new text and keeps it in
 * the state under an id, without writing; a relay catalog can then be attached to that pending
 * plan. Applying takes the id, checks that the file is still the one planned for, makes a backup,
 * writes the files and reads the configuration back. The tests cover this path, its refusals, and
 * failures injected through replaceable file operations and clocks, after which the folder must
 * look as it did before.
 */
#include "config/codex_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "common/codex_model_list.h"
#include "codex_plan_fixture.h"
#include "common/failed_with.h"
#include "common/file_faults.h"
#include "config/codex_backups.h"
#include "config/codex_connection.h"
#include "config/codex_restore.h"
#include "config/native_catalog.h"
#include "support/toml/document.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::CodexHome;
using testing::default_template;
using testing::kRelayKey;
using testing::read_bytes;
using testing::write_bytes;

const Connection kRelay{"https://relay.example/v1", kRelayKey, "gpt-5"};

Json model_list() { return testing::loadable_model_list(); }

// A function that returns a value cannot use ASSERT, so a failed plan is recorded with EXPECT and
// yields an empty id, which a later apply refuses. Without a channel the file decides which one is
// meant.
std::string plan(CodexHome& home, const Connection& connection = kRelay, std::optional<ModelChannel> channel = {},
                 std::optional<Speed> speed = {}) {
  auto id = plan_codex_config(home.codex, connection, false, default_template(), channel, speed);
  EXPECT_TRUE(id) << id.error();
  return id.value_or("");
}

TEST(CodexPlan, RealWorldFileChangesOnlyWhatThePlanNames) {
  CodexHome home;
  const std::string original = testing::real_world_config();
  home.store(original);
  const std::string id = plan(home);
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(home.stored(), original);  // planning writes nothing
  auto answer = apply_config_plan(home.codex, id, true);
  ASSERT_TRUE(answer) << answer.error();
  const std::string written = home.stored();

  // Existing keys change in place and keep their trailing comments, while new keys go to the end
  // of their own table, before the blank line. env_key and the Authorization header are gone, and
  // X-Team stays in the same inline table that gains the actor header. Added lines use CRLF like
  // the rest of the file.
  const std::string changed_head =
      "# Codex settings — keep the MCP servers!\r\n"
      "model = \"gpt-5\"  # the model I use\r\n"
      "approval_policy = \"on-request\"\r\n"
      "sandbox_mode = 'workspace-write'\r\n"
      "model_provider = \"custom\"\r\n"
      "model_reasoning_effort = \"high\"\r\n"
      "\r\n"
      "[model_providers.custom]\r\n"
      "name = \"OpenAI\"\r\n"
      "# where the relay lives\r\n"
      "base_url = \"https://relay.example/v1\" # trailing note\r\n"
      "stream_idle_timeout_ms = 300000\r\n"
      "http_headers = { \"X-Team\" = \"blue\", x-openai-actor-authorization = \"https://relay.example/v1\" }\r\n"
      "wire_api = \"responses\"\r\n"
      "requires_openai_auth = false\r\n"
      "supports_websockets = true\r\n"
      "experimental_bearer_token = \"" +
      std::string(kRelayKey) + "\"\r\n\r\n";
  // Taken from the original text, so everything from the second provider on must match to the
  // byte.
  const std::string untouched_tail = original.substr(original.find("[model_providers.azure]"));
  EXPECT_EQ(written, changed_head + untouched_tail);

  // The backup holds the original bytes and the template it was made with.
  auto backup = load_codex_backup(home.codex.data_dir, (*answer)["backupId"].get<std::string>());
  ASSERT_TRUE(backup) << backup.error();
  EXPECT_EQ(backup->content, original);
  EXPECT_EQ((*backup->metadata.template_identity)["id"], "codex-default");
  EXPECT_EQ((*answer)["file"], home.config().string());
}

TEST(CodexPlan, PlanIdsAreSingleUseAndOnlyTheLatestCounts) {
  CodexHome home;
  home.store("");
  const std::string first = plan(home);
  const std::string second = plan(home);
  // The second plan has replaced the first, so at most one preview can be applied.
  EXPECT_EQ(home.codex.plans.size(), 1u);
  ASSERT_FAILED_WITH(apply_config_plan(home.codex, first, false), "配置预览已过期，请重新操作。");
  EXPECT_TRUE(apply_config_plan(home.codex, second, false));
  // The successful apply used the id up; repeating it must not write again.
  ASSERT_FAILED_WITH(apply_config_plan(home.codex, second, false), "配置预览已过期，请重新操作。");
}

TEST(CodexPlan, PlanAgeCountsWholeSeconds) {
  // The age is cut to whole seconds before it is compared with a limit of 600: 600.9 s counts as
  // 600 and passes, 601.0 s counts as 601 and fails.
  for (auto [age, ok] : {std::pair{std::chrono::milliseconds(600'900), true}, {std::chrono::milliseconds(601'000), false}}) {
    CodexHome home;
    home.store("a = 1\n");
    // Both clocks derive from this one instant, so the age is exact and the test does not wait.
    const auto start = std::chrono::steady_clock::now();
    PlanOptions at_start;
    at_start.now = [&] { return start; };
    auto id = plan_codex_config(home.codex, kRelay, false, default_template(), {}, {}, at_start).value();
    ApplyOptions later;
    later.now = [&] { return start + age; };
    auto answer = apply_config_plan(home.codex, id, true, later);
    EXPECT_EQ(answer.has_value(), ok) << age.count();
    if (!ok) {
      ASSERT_FAILED_WITH(answer, "配置文件已发生变化，请重新操作。");
      EXPECT_EQ(home.stored(), "a = 1\n");
      // This call uses the real clock, by which the plan is just moments old. It fails because the
      // attempt that came too late had already removed the plan.
      ASSERT_FAILED_WITH(apply_config_plan(home.codex, id, true), "配置预览已过期，请重新操作。");
    }
  }
}

TEST(CodexPlan, FileChangedAfterPlanningIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(CodexHome&)> change;
    const char* message;
  } cases[] = {
      {"edited", [](CodexHome& h) { h.store("a = 2\n"); }, "配置文件已发生变化，请重新操作。"},
      {"deleted", [](CodexHome& h) { fs::remove(h.config()); }, "配置文件已发生变化，请重新操作。"},
      {"link",
       [](CodexHome& h) {
         // The link target holds the planned-for bytes, so comparing content would find no change;
         // the file type has to be checked as well.
         write_bytes(h.root / "elsewhere.toml", "a = 1\n");
         fs::remove(h.config());
         fs::create_symlink(h.root / "elsewhere.toml", h.config());
       },
       "配置必须是普通文件，不支持符号链接。"},
  };
  for (const Case& c : cases) {
    CodexHome home;
    home.store("a = 1\n");
    const std::string id = plan(home);
    c.change(home);
    // Taken after the change: a refused apply has to keep what the user did in the meantime,
    // including a deletion.
    const std::string before = fs::exists(home.config()) ? read_bytes(home.config()) : "";
    ASSERT_FAILED_WITH(apply_config_plan(home.codex, id, true), c.message) << c.name;
    EXPECT_EQ(fs::exists(home.config()) ? read_bytes(home.config()) : "", before) << c.name;
    // The check comes before the backup, so a refusal leaves no backup behind. An empty backups
    // folder is accepted.
    EXPECT_FALSE(fs::exists(home.codex.data_dir / "backups") && !fs::is_empty(home.codex.data_dir / "backups"))
        << c.name;
  }
}

TEST(CodexPlan, MissingFileAndFolderAreCreated) {
  CodexHome home;
  // Nothing was stored, so even the .codex folder is missing when planning starts.
  const std::string id = plan(home);
  auto answer = apply_config_plan(home.codex, id, true);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(fs::is_regular_file(home.config()));
  auto backup = load_codex_backup(home.codex.data_dir, (*answer)["backupId"].get<std::string>()).value();
  // The backup records that there was no file, which is different from a file that was empty.
  EXPECT_FALSE(backup.metadata.existed);
  EXPECT_FALSE(backup.content.has_value());
}

TEST(CodexPlan, EmptyKeyReusesTheStoredKeyOfTheSameAddress) {
  // The three spellings normalise to the same address, so an empty key may be filled from the file
  // for each of them.
  for (const char* stored : {"https://relay.example/v1", "https://relay.example/v1/", "https://relay.example"}) {
    CodexHome home;
    home.store(std::string("[model_providers.custom]\nbase_url = \"") + stored +
               "\"\nexperimental_bearer_token = \"" + kRelayKey + "\"\n");
    Connection empty_key = kRelay;
    empty_key.api_key = "";
    auto id = plan_codex_config(home.codex, empty_key, false, default_template(), {}, {});
    ASSERT_TRUE(id) << stored;
    // The request carried no key, so the one in the planned text can only have come from the file.
    EXPECT_NE(home.codex.plans.begin()->second->new_text.find(kRelayKey), std::string::npos);
    // The stored key belongs to the relay address. With another address it must not be sent along,
    // and the caller has to supply one.
    empty_key.base_url = "https://other.example";
    ASSERT_FAILED_WITH(plan_codex_config(home.codex, empty_key, false, default_template(), {}, {}),
                       "API 地址已更改或没有可复用密钥，请填写对应密钥。");
    EXPECT_EQ(home.codex.plans.size(), 1u);  // a failed plan leaves the pending one
  }
}

TEST(CodexPlan, OfficialChannelKeepsTheRelayTable) {
  CodexHome home;
  home.store("[model_providers.custom]\nname = \"mine\"\nstream_max_retries = 3\n");
  const std::string id = plan(home, kRelay, ModelChannel::official);
  ASSERT_TRUE(apply_config_plan(home.codex, id, false));
  auto doc = toml::Document::parse(home.stored()).value();
  EXPECT_EQ(doc.get_string({"model_provider"}), "openai");
  // The relay address is written even though the official provider is selected, so the user can
  // switch back later; the table's own settings stay as well.
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "base_url"}), "https://relay.example/v1");
  EXPECT_EQ(doc.find({"model_providers", "custom", "stream_max_retries"}).as_integer(), 3);
  // Without a channel argument the file now decides: official again.
  const std::string again = plan(home);
  // The first apply left model_provider at openai beside a relay table with address and key, and
  // that combination is read as the official channel.
  EXPECT_NE(home.codex.plans.at(again)->new_text.find("model_provider = \"openai\""), std::string::npos);
}

TEST(CodexPlan, GeneratedTextOverTheLimitIsNeverPlanned) {
  CodexHome home;
  // The comment line comes to the limit minus 37 bytes: two for "# ", the limit minus 40 for the
  // filling, one for the line end. The file itself is within bounds, but the line with the key
  // alone needs more than the 37 bytes left.
  std::string big = "# " + std::string(kConfigFileLimit - 40, 'x') + "\n";
  home.store(big);
  ASSERT_FAILED_WITH(plan_codex_config(home.codex, kRelay, false, default_template(), {}, {}),
                     "生成的配置超过 2 MB，已保留原文件。");
  EXPECT_TRUE(home.codex.plans.empty());
  EXPECT_EQ(home.stored(), big);
}

TEST(CodexPlan, RelayCatalogIsStagedBesideTheConfiguration) {
  CodexHome home;
  home.store("model_catalog_json = \"/home/me/my-models.json\"\n");
  const std::string id = plan(home);
  // Attaching needs a pending plan, so it comes between plan and apply.
  ASSERT_TRUE(attach_relay_model_catalog(home.codex, id, model_list()));
  ASSERT_TRUE(apply_config_plan(home.codex, id, true));
  const fs::path catalog = home.folder() / "models_cache_lum.json";
  EXPECT_EQ(read_bytes(catalog), dump_json(model_list()).value());
  // The earlier value is kept as JSON, hence the quotes inside the file.
  EXPECT_EQ(read_bytes(home.folder() / "models_cache_lum.previous.json"), "\"/home/me/my-models.json\"");
  auto doc = toml::Document::parse(home.stored()).value();
  EXPECT_EQ(doc.get_string({"model_catalog_json"}), catalog.string());
  EXPECT_TRUE(is_managed_catalog_path(home.codex, catalog.string()));

  // The next relay configure keeps the user's value as the previous one.
  const std::string next = plan(home);
  ASSERT_TRUE(attach_relay_model_catalog(home.codex, next, model_list()));
  ASSERT_TRUE(apply_config_plan(home.codex, next, true));
  // By now the configuration names the managed catalog. Recording that as the previous value would
  // overwrite the user's path, and the switch to the official channel below would have nothing to
  // return to.
  EXPECT_EQ(read_bytes(home.folder() / "models_cache_lum.previous.json"), "\"/home/me/my-models.json\"");

  // The official channel puts the user's value back.
  const std::string official = plan(home, kRelay, ModelChannel::official);
  ASSERT_TRUE(apply_config_plan(home.codex, official, true));
  EXPECT_EQ(toml::Document::parse(home.stored())->get_string({"model_catalog_json"}), "/home/me/my-models.json");

  ASSERT_FAILED_WITH(attach_relay_model_catalog(home.codex, "nope", model_list()), "配置预览已过期。");
  Json empty = read_json(R"({"models":[]})").value();
  const std::string pending = plan(home);
  // A catalog without models is refused while the plan is still pending, before anything reaches
  // the disk.
  ASSERT_FAILED_WITH(attach_relay_model_catalog(home.codex, pending, empty), "没有可用模型。");
}

// Fails the rename that would replace the n-th target whose name ends in `suffix`.
class FailingRename : public PosixFileOps {
 public:
  explicit FailingRename(std::string suffix) : suffix_(std::move(suffix)) {}
  int rename(const char* from, const char* to) const override {
    // Each rename to a matching target fails, not just the first one. The suffix
    // models_cache_lum.json does not match models_cache_lum.previous.json, so the two catalog
    // files can be told apart; config.toml would also match a profile file.
    if (std::string_view(to).ends_with(suffix_)) {
      // Reported the way the system call does it, -1 with errno set, so the code under test takes
      // its ordinary error path.
      errno = EIO;
      return -1;
    }
    return PosixFileOps::rename(from, to);
  }

 private:
  std::string suffix_;
};

TEST(CodexPlan, FailedWritesRollTheCatalogFilesBack) {
  // The first round stops at the catalog itself. The second stops at the configuration, where the
  // catalog files have to be undone as well.
  for (const char* failing : {"models_cache_lum.json", "config.toml"}) {
    CodexHome home;
    home.store("a = 1\n");
    // This file exists beforehand and must come back with its content, while the catalog did not
    // exist and must be gone afterwards. Rolling back has to tell the two cases apart.
    write_bytes(home.folder() / "models_cache_lum.previous.json", "null");
    const std::string id = plan(home);
    ASSERT_TRUE(attach_relay_model_catalog(home.codex, id, model_list()));
    FailingRename ops(failing);
    ApplyOptions options;
    options.ops = &ops;
    ASSERT_FAILED_WITH(apply_config_plan(home.codex, id, true, options), "无法原子写入配置文件，已保留原文件。")
        << failing;
    EXPECT_EQ(home.stored(), "a = 1\n");
    EXPECT_EQ(read_bytes(home.folder() / "models_cache_lum.previous.json"), "null");
    EXPECT_FALSE(fs::exists(home.folder() / "models_cache_lum.json")) << failing;
    // Temporary files carry this prefix; a failed apply has to remove them too.
    for (const auto& entry : fs::directory_iterator(home.folder())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".lumivane-")) << entry.path();
    }
  }
}

// Writes every byte but the first flipped, so the file read back differs.
class CorruptingWrite : public PosixFileOps {
 public:
  ssize_t write(int fd, const void* buffer, std::size_t size) const override {
    std::string copy(static_cast<const char*>(buffer), size);
    // Flips the lowest bit of the first byte in each write, so "a" (0x61) becomes "`" (0x60).
    // Length and return value stay right, which means that just reading the file back can reveal
    // the damage.
    if (!copy.empty()) copy[0] = static_cast<char>(copy[0] ^ 1);
    return PosixFileOps::write(fd, copy.data(), copy.size());
  }
};

TEST(CodexPlan, ReadBackMismatchTellsTheUserToRestore) {
  CodexHome home;
  home.store("a = 1\n");
  const std::string id = plan(home);
  CorruptingWrite ops;
  ApplyOptions options;
  options.ops = &ops;
  // The replacement has already happened at this point, so the message sends the user to the
  // backup and does not claim that the old file was kept.
  ASSERT_FAILED_WITH(apply_config_plan(home.codex, id, true, options), "写入后校验失败，请从备份还原。");
  auto rows = list_codex_backups(home.codex.data_dir).value();
  ASSERT_EQ(rows.size(), 1u);
  // The backup has to hold the original bytes even though the configuration was damaged, or that
  // advice would be worthless.
  EXPECT_EQ(load_codex_backup(home.codex.data_dir, rows[0]["id"].get<std::string>())->content, "a = 1\n");
}

TEST(CodexPlan, SnapshotNoticesEditsAndAnotherSelection) {
  CodexHome home;
  home.store("a = 1\n");
  auto snapshot = snapshot_codex_config(home.codex).value();
  EXPECT_TRUE(ensure_config_unchanged(home.codex, snapshot));
  home.store("a = 2\n");
  ASSERT_FAILED_WITH(ensure_config_unchanged(home.codex, snapshot), "配置文件已发生变化，请重新操作。");
  snapshot = snapshot_codex_config(home.codex).value();
  // The profile file gets the same bytes as the configuration in the snapshot, so what gives the
  // change away is the path.
  write_bytes(home.folder() / "work.config.toml", "a = 2\n");
  home.codex.selected_config_path = home.folder() / "work.config.toml";
  ASSERT_FAILED_WITH(ensure_config_unchanged(home.codex, snapshot), "配置文件已发生变化，请重新操作。");
}

TEST(CodexPlan, ChannelDecidedByTheFile) {
  const std::string relay = std::string("[model_providers.custom]\nbase_url = \"https://r.example\"\n") +
                            "experimental_bearer_token = \"" + kRelayKey + "\"\n";
  // An explicit channel wins over the file in both directions. Without one, model_provider =
  // "openai" means official when the relay table has a key too; the fourth text has an address but
  // no key and is not taken as official.
  struct Case {
    std::string text;
    std::optional<ModelChannel> channel;
    bool official;
  } cases[] = {
      {"model_provider = \"openai\"\n" + relay, {}, true},
      {"model_provider = \"openai\"\n" + relay, ModelChannel::api, false},
      {"model_provider = \"custom\"\n" + relay, {}, false},
      {"model_provider = \"openai\"\n[model_providers.custom]\nbase_url = \"https://r.example\"\n", {}, false},
      {"", ModelChannel::official, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uses_official_channel(toml::Document::parse(c.text).value(), c.channel), c.official) << c.text;
  }
}

TEST(CodexPlan, NativeCatalogNeedsRuntime0156) {
  // The bound is a plain release: a pre-release of 0.156.0 counts as older, a leading "v" makes
  // the version unusable, and an unknown version is treated as unsupported.
  EXPECT_TRUE(supports_native_catalog("0.156.0"));
  EXPECT_TRUE(supports_native_catalog("1.0.0"));
  EXPECT_FALSE(supports_native_catalog("0.156.0-alpha.1"));
  EXPECT_FALSE(supports_native_catalog("0.155.9"));
  EXPECT_FALSE(supports_native_catalog("v0.156.0"));
  EXPECT_FALSE(supports_native_catalog(std::nullopt));
}

}  // namespace
}  // namespace lumivane

namespace lumivane {
namespace {

TEST(CodexPlan, ApplyThenRestoreGivesBackTheOriginalBytes) {
  testing::CodexHome home;
  const std::string original = testing::real_world_config();
  home.store(original);
  auto id = plan_codex_config(home.codex, kRelay, true, testing::default_template(), {}, Speed::fast).value();
  auto answer = apply_config_plan(home.codex, id, true).value();
  // Without this check a plan that changed nothing would let the restore pass without having
  // restored anything.
  ASSERT_NE(home.stored(), original);
  const CodexConfigPaths paths{home.codex.default_config_path, home.codex.selected_config_path};
  auto restore = prepare_codex_restore(home.codex.data_dir, paths, answer["backupId"].get<std::string>());
  ASSERT_TRUE(restore) << restore.error();
  // Restoring takes the fingerprint that preparing returned, so the two calls belong together and
  // in this order, with no change to the file in between.
  auto restored = restore_codex_backup(home.codex.data_dir, paths, answer["backupId"].get<std::string>(),
                                       restore->fingerprint);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(home.stored(), original);
}

}  // namespace
}  // namespace lumivane

namespace lumivane {
namespace {

// Runs the same apply again and again, with the fault one file call later each time, so that each
// step of the write gets its turn to fail. Whatever the step, the result must be wholly old or
// wholly new.
TEST(CodexPlan, AFaultAtAnyFileCallOfApplyLeavesEverythingAsItWas) {
  const std::string original = "# mine\nmodel = \"o3\"\n";
  const Json models = model_list();
  for (int n = 1;; ++n) {
    // A fresh home for each round keeps leftovers of one failure from hiding or causing the next.
    testing::CodexHome home;
    home.store(original);
    write_bytes(home.folder() / "models_cache_lum.previous.json", "null");
    auto id = plan_codex_config(home.codex, kRelay, false, testing::default_template(), {}, {}).value();
    ASSERT_TRUE(attach_relay_model_catalog(home.codex, id, models));
    const ConfigPlan* plan = find_pending_plan(home.codex, id);
    ASSERT_NE(plan, nullptr);
    // Copied now because applying uses the plan up, and the pointer must not be read after that.
    const std::string planned = plan->new_text;
    testing::FaultAt ops(n, testing::FaultAt::Calls::writes_only);
    ApplyOptions options;
    options.ops = &ops;
    auto answer = apply_config_plan(home.codex, id, false, options);
    // Holds for success and failure alike, so it stands before the two are told apart.
    EXPECT_FALSE(testing::has_temporary_files(home.folder())) << n;
    if (answer) {
      // Done despite the fault (a failed fsync of the folder after the last
      // rename): then everything new is on disk.
      EXPECT_EQ(home.stored(), planned) << "fault at call " << n;
      EXPECT_EQ(read_json(read_bytes(home.folder() / "models_cache_lum.json")).value(), models) << n;
      // The fault did not fire, so n lies beyond the last counted call and every step has been
      // tried. This is the way out of the loop.
      if (!ops.fired()) break;
    } else {
      // On failure the three files are back where they started: configuration unchanged, previous
      // value unchanged, no catalog.
      EXPECT_EQ(home.stored(), original) << "fault at call " << n << ": " << answer.error();
      EXPECT_EQ(read_bytes(home.folder() / "models_cache_lum.previous.json"), "null") << n;
      EXPECT_FALSE(fs::exists(home.folder() / "models_cache_lum.json")) << n;
    }
    ASSERT_TRUE(ops.fired()) << "an unfaulted apply failed: " << answer.error();
    // Ends the test with a failure should the fault keep firing for 200 rounds, where the loop
    // would otherwise go on.
    ASSERT_LT(n, 200);
  }
}

}  // namespace
}  // namespace lumivane
