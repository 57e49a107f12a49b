/*
 * Checks how a selection yields the installations to work with: automatic keeps the whole list, an
 * installed id picks one entry, and a manual choice builds its own entry once its versions have
 * been judged. The last test covers how a single client version is picked from such a list.
 */
#include "config/selection.h"

#include <gtest/gtest.h>

#include "common/failed_with.h"

namespace lumivane {
namespace {

Installation make(std::string id, std::string kind, std::optional<std::string> version) {
  return Installation{.id = std::move(id), .kind = std::move(kind), .runtime_version = std::move(version),
                      .app_version = std::nullopt};
}

TEST(ResolveSelection, AutoAndInstalled) {
  const std::vector<Installation> list{make("cli", "cli", "0.50.0"), make("desktop:a", "desktop", "0.160.0")};
  auto all = resolve_selection(list, SelectionAuto{});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 2u);
  EXPECT_TRUE(resolve_selection({}, SelectionAuto{})->empty());
  auto one = resolve_selection(list, SelectionInstalled{"desktop:a"});
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].runtime_version, "0.160.0");
  // The list holds only "desktop:a", so an id that is no longer installed is an error and not an
  // empty list.
  ASSERT_FAILED_WITH(resolve_selection({list[1]}, SelectionInstalled{"cli"}), "请选择有效的已安装版本。");
}

TEST(ResolveSelection, ManualVersionsAreJudged) {
  const char* cli_refusal = "请输入有效的 Codex CLI 版本。";
  const char* other_refusal = "请输入有效的内核版本及应用版本。";
  // An empty app version counts as absent, so the CLI accepts it but refuses "1.2.3". A desktop
  // app version may have four parts but not two. Kinds are case-sensitive, and unknown ones share
  // the desktop message.
  struct Case {
    SelectionManual manual;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{"cli", "0.160.0", std::nullopt}, nullptr},
      {{"cli", "0.160.0", ""}, nullptr},
      {{"cli", "0.160.0", "1.2.3"}, cli_refusal},
      {{"cli", "1.2", std::nullopt}, cli_refusal},
      {{"desktop", "0.160.0", std::nullopt}, nullptr},
      {{"desktop", "0.160.0", "1.2025.1234.0"}, nullptr},
      {{"desktop", "0.160.0", "1.2"}, other_refusal},
      {{"desktop", "v0.160.0", std::nullopt}, other_refusal},
      {{"Desktop", "0.160.0", std::nullopt}, other_refusal},
      {{"claude", "0.160.0", std::nullopt}, other_refusal},
  };
  for (const Case& c : cases) {
    // The installed list is empty on purpose: a manual choice does not depend on it.
    auto result = resolve_selection({}, c.manual);
    if (c.refusal) {
      ASSERT_FALSE(result) << c.manual.kind << " " << c.manual.runtime_version;
      EXPECT_EQ(result.error(), c.refusal);
    } else {
      ASSERT_TRUE(result) << c.manual.kind << " " << c.manual.runtime_version;
      ASSERT_EQ(result->size(), 1u);
      const Installation& entry = (*result)[0];
      EXPECT_EQ(entry.id, "manual");
      EXPECT_EQ(entry.kind, c.manual.kind);
      EXPECT_EQ(entry.runtime_version, c.manual.runtime_version);
      const bool has_app = c.manual.app_version && !c.manual.app_version->empty();
      EXPECT_EQ(entry.app_version.has_value(), has_app);
    }
  }
}

TEST(ModelClientVersion, CliFirstThenAnyVersion) {
  // The CLI wins although it comes second and is older. Further down, a CLI without a version is
  // passed over.
  EXPECT_EQ(pick_model_client_version({make("d", "desktop", "0.160.0"), make("cli", "cli", "0.50.0")}), "0.50.0");
  EXPECT_EQ(pick_model_client_version({make("d", "desktop", std::nullopt), make("e", "desktop", "0.1.0")}), "0.1.0");
  EXPECT_EQ(pick_model_client_version({make("cli", "cli", std::nullopt), make("d", "desktop", "0.2.0")}), "0.2.0");
  EXPECT_FALSE(pick_model_client_version({}));
}

}  // namespace
}  // namespace lumivane
