/*
 * Plans, enables and applies native model discovery in a scratch Codex home, then checks the
 * rewritten config and the record file beside it. The order is fixed: plan_codex_config gives an
 * id, enable_native_model_discovery changes that pending plan, and apply_config_plan writes it.
 * The record keeps the values the user had before, and from it clear_native_model_discovery, or a
 * plan for the official channel, puts them back. A catalog setting that belongs to the user stops
 * discovery, so much here turns on telling the program's catalogs from the user's.
 */
#include "config/native_catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "codex_plan_fixture.h"
#include "common/failed_with.h"
#include "config/codex_plan.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;
using testing::CodexHome;
using testing::read_bytes;
using testing::write_bytes;

const Connection kRelay{"https://relay.example/v1", testing::kRelayKey, "gpt-5"};
// Has the length and alphabet of a 64-digit hex name, which managed catalog files must carry.
const std::string kHex64(64, 'a');

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller goes on with an empty id.
std::string plan_native(CodexHome& home) {
  auto id = plan_codex_config(home.codex, kRelay, false, testing::native_template(), ModelChannel::api, {});
  EXPECT_TRUE(id) << id.error();
  return id.value_or("");
}

// Gives back either the stored config or "ERROR: " and the message, so a test can check both
// outcomes by comparing one string. A failed enable returns before the apply, which leaves the
// config as it was.
std::string enable_and_apply(CodexHome& home) {
  const std::string id = plan_native(home);
  auto changed = enable_native_model_discovery(home.codex, id, "https://relay.example");
  if (!changed) return "ERROR: " + changed.error();
  auto applied = apply_config_plan(home.codex, id, true);
  if (!applied) return "ERROR: " + applied.error();
  return home.stored();
}

// "ok" says the text parses, "record" that it holds a state: the text null is valid but holds
// none. In the object form unknown keys are ignored and the previous_ keys may be missing, but
// provider and url are required and a repeated key is refused. The array form needs all five
// values, so four fail.
TEST(NativeCatalog, RecordFileForms) {
  struct Case {
    const char* text;
    bool record;
    bool ok;
  } cases[] = {
      {"null", false, true},
      {" null \n", false, true},
      {R"({"provider":"custom","url":"u","extra":1})", true, true},
      {R"({"provider":"custom","url":"u","previous_url":null,"previous_feature":false,"previous_catalog":"c"})", true,
       true},
      {R"(["custom","u",null,true,null])", true, true},
      {R"({"provider":"custom"})", false, false},
      {R"({"provider":"custom","url":"u","url":"v"})", false, false},
      {R"(["custom","u",null,true])", false, false},
      {R"({"provider":"custom","url":"u","previous_feature":"yes"})", false, false},
      {"{} x", false, false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_native_catalog_state_text(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (c.ok) {
      // Two layers: the outer result says whether parsing worked, the inner optional whether there
      // was a record.
      EXPECT_EQ(parsed->has_value(), c.record) << c.text;
    } else {
      EXPECT_EQ(parsed.error(), "原生模型目录恢复信息无效。");
    }
  }
  NativeCatalogState state{"custom", "https://r/v1/models", std::nullopt, false, "/x \"y\".json"};
  EXPECT_EQ(serialize_native_catalog_state(state),
            R"({"provider":"custom","url":"https://r/v1/models","previous_url":null,"previous_feature":false,)"
            R"("previous_catalog":"/x \"y\".json"})");
}

// Only the final .toml is replaced, so work.config.toml keeps "work.config" in its record's name.
// Each profile file thus has its own record and does not overwrite another's.
TEST(NativeCatalog, RecordPathFollowsTheSelectedFile) {
  CodexHome home;
  home.store("");
  EXPECT_EQ(native_catalog_state_path(home.codex).value(), home.folder() / "config.native.previous.json");
  write_bytes(home.folder() / "work.config.toml", "");
  home.codex.selected_config_path = home.folder() / "work.config.toml";
  EXPECT_EQ(native_catalog_state_path(home.codex).value(), home.folder() / "work.config.native.previous.json");
}

TEST(NativeCatalog, ManagedCatalogPaths) {
  CodexHome home;
  home.store("");
  fs::create_directories(home.codex.data_dir / "catalogs");
  fs::create_directories(home.folder() / "catalogs");
  // Writes the restore file beside the catalog, x.previous.json for x.json, and returns the
  // catalog's path. The catalog itself is not created, as only the restore file has to exist.
  auto with_restore = [](const fs::path& catalog) {
    fs::path previous = catalog;
    previous.replace_extension("previous.json");
    write_bytes(previous, "null");
    return catalog.string();
  };
  EXPECT_TRUE(is_managed_catalog_path(home.codex, with_restore(home.folder() / "models_cache_lum.json")));
  EXPECT_TRUE(is_managed_catalog_path(home.codex, with_restore(home.codex.data_dir / "catalogs" / (kHex64 + ".json"))));
  EXPECT_TRUE(is_managed_catalog_path(home.codex,
                                      with_restore(home.folder() / "catalogs" / ("catalog-" + kHex64 + ".json"))));
  // Dropping one character leaves 63 digits. This row and the next two do have a restore file, so
  // the name alone gets them refused.
  EXPECT_FALSE(is_managed_catalog_path(home.codex,
                                       with_restore(home.folder() / "catalogs" / ("catalog-" + kHex64.substr(1) + ".json"))));
  EXPECT_FALSE(is_managed_catalog_path(home.codex, with_restore(home.codex.data_dir / "catalogs" / (kHex64 + ".JSON"))));
  // A bare hex name counts only in the data directory's catalogs folder. In the Codex folder's
  // catalogs it needs the "catalog-" prefix.
  EXPECT_FALSE(is_managed_catalog_path(home.codex, with_restore(home.folder() / "catalogs" / (kHex64 + ".json"))));
  EXPECT_FALSE(is_managed_catalog_path(home.codex, (home.root / "models_cache_lum.json").string()));
  // Without its restore file a catalog is the user's.
  fs::remove(home.folder() / "models_cache_lum.previous.json");
  EXPECT_FALSE(is_managed_catalog_path(home.codex, (home.folder() / "models_cache_lum.json").string()));
}

// The user starts with a catalog URL and a feature value of their own, so both must appear in the
// record and return later. The new URL is the given address plus /v1/models.
TEST(NativeCatalog, EnableRecordsAndClearRestoresTheUsersValues) {
  CodexHome home;
  const std::string original =
      "[model_providers.custom]\nbase_url = \"https://relay.example\"\nmodel_catalog_url = \"https://mine/models\"\n"
      "[features]\napi_key_model_discovery = false\n";
  home.store(original);
  std::string written = enable_and_apply(home);
  auto doc = toml::Document::parse(written).value();
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "model_catalog_url"}), "https://relay.example/v1/models");
  EXPECT_EQ(doc.find({"features", "api_key_model_discovery"}).as_bool(), true);
  const std::string record = read_bytes(home.folder() / "config.native.previous.json");
  EXPECT_EQ(record, R"({"provider":"custom","url":"https://relay.example/v1/models",)"
                    R"("previous_url":"https://mine/models","previous_feature":false,"previous_catalog":null})");
  // Enabling again keeps the user's values, not the program's.
  enable_and_apply(home);
  EXPECT_EQ(read_bytes(home.folder() / "config.native.previous.json"), record);

  // The official channel leaves discovery and puts the user's values back.
  auto id = plan_codex_config(home.codex, kRelay, false, testing::native_template(), ModelChannel::official, {});
  ASSERT_TRUE(apply_config_plan(home.codex, id.value(), true));
  doc = toml::Document::parse(home.stored()).value();
  EXPECT_EQ(doc.get_string({"model_providers", "custom", "model_catalog_url"}), "https://mine/models");
  EXPECT_EQ(doc.find({"features", "api_key_model_discovery"}).as_bool(), false);
}

// The starting config has neither key, so the record holds null for both, and clearing removes the
// keys instead of writing a value.
TEST(NativeCatalog, ClearLeavesHandEditsAndNullFeatureRemovesTheKey) {
  CodexHome home;
  home.store("model = \"x\"\n");
  enable_and_apply(home);
  auto doc = toml::Document::parse(home.stored()).value();
  ASSERT_TRUE(clear_native_model_discovery(home.codex, doc));
  EXPECT_FALSE(doc.find({"features", "api_key_model_discovery"}));
  EXPECT_FALSE(doc.find({"model_providers", "custom", "model_catalog_url"}));

  // Clearing changed only the parsed document, so the stored file still has discovery enabled and
  // serves as a new start. With another URL set by hand the setting is no longer the program's,
  // and the whole document, feature key included, stays as it is.
  doc = toml::Document::parse(home.stored()).value();
  ASSERT_TRUE(doc.set({"model_providers", "custom", "model_catalog_url"}, toml::Scalar::string("https://hand/models")));
  const std::string edited = doc.render();
  ASSERT_TRUE(clear_native_model_discovery(home.codex, doc));
  EXPECT_EQ(doc.render(), edited);
}

// A refusal must come before anything is written: the config is unchanged and no record appears.
TEST(NativeCatalog, UsersOwnCatalogBlocksDiscovery) {
  CodexHome home;
  home.store("model_catalog_json = \"/home/me/models.json\"\n");
  const std::string before = home.stored();
  EXPECT_EQ(enable_and_apply(home), "ERROR: 检测到自定义 model_catalog_json，请先移除该设置后使用原生模型发现。");
  EXPECT_EQ(home.stored(), before);
  EXPECT_FALSE(fs::exists(home.folder() / "config.native.previous.json"));

  // A program catalog whose restore file is gone counts as the user's too.
  CodexHome other;
  other.store("model_catalog_json = \"" + (other.folder() / "models_cache_lum.json").string() + "\"\n");
  EXPECT_EQ(enable_and_apply(other), "ERROR: 检测到自定义 model_catalog_json，请先移除该设置后使用原生模型发现。");

  // With its restore file the program's catalog is replaced and remembered.
  write_bytes(other.folder() / "models_cache_lum.previous.json", "\"/home/me/models.json\"");
  const std::string written = enable_and_apply(other);
  EXPECT_EQ(written.find("model_catalog_json"), std::string::npos) << written;
  EXPECT_NE(read_bytes(other.folder() / "config.native.previous.json")
                .find(R"("previous_catalog":"/home/me/models.json")"),
            std::string::npos);
}

// Both calls fail, for different reasons: the first id names a live plan for the wrong channel,
// the second names no plan at all.
TEST(NativeCatalog, OfficialPlanIsNotAnApiChannel) {
  CodexHome home;
  home.store("");
  auto id = plan_codex_config(home.codex, kRelay, false, testing::native_template(), ModelChannel::official, {});
  ASSERT_FAILED_WITH(enable_native_model_discovery(home.codex, id.value(), "https://relay.example"),
                     "当前未使用 API 通道。");
  ASSERT_FAILED_WITH(enable_native_model_discovery(home.codex, "gone", "https://relay.example"), "配置预览已过期。");
}

}  // namespace
}  // namespace lumivane
