/*
 * Narrows the detected installations to the ones a choice stands for. The automatic choice passes
 * the list through, an installed one is looked up by id, and a manual one becomes a single entry
 * built from checked input. pick_model_client_version then takes one version out of such a list.
 */
#include "config/selection.h"

#include "config/versions.h"

namespace lumivane {
namespace {

constexpr const char* kInvalidInstalled = "请选择有效的已安装版本。";
constexpr const char* kInvalidCli = "请输入有效的 Codex CLI 版本。";
constexpr const char* kInvalidDesktop = "请输入有效的内核版本及应用版本。";

Result<std::vector<Installation>> resolve_manual(const SelectionManual& manual) {
  // An unknown kind is refused with the desktop message, since only "cli" selects the other one.
  const char* refusal = manual.kind == "cli" ? kInvalidCli : kInvalidDesktop;
  if (manual.kind != "cli" && manual.kind != "desktop") return fail(refusal);
  if (!is_valid_version_text(manual.runtime_version)) return fail(refusal);
  // An empty app version counts as none, so "cli" with "" is accepted while "cli" with a filled
  // one is refused.
  const bool has_app = manual.app_version && !manual.app_version->empty();
  if (has_app && (manual.kind == "cli" || !parse_app_version(*manual.app_version))) return fail(refusal);
  Installation entry{.id = "manual", .kind = manual.kind, .runtime_version = manual.runtime_version, .app_version = std::nullopt};
  if (has_app) entry.app_version = *manual.app_version;
  return std::vector<Installation>{std::move(entry)};
}

}  // namespace

Result<std::vector<Installation>> resolve_selection(const std::vector<Installation>& installations,
                                                    const Selection& selection) {
  if (std::holds_alternative<SelectionAuto>(selection)) return installations;
  if (const auto* installed = std::get_if<SelectionInstalled>(&selection)) {
    for (const Installation& i : installations) {
      if (i.id == installed->id) return std::vector<Installation>{i};
    }
    return fail(kInvalidInstalled);
  }
  return resolve_manual(std::get<SelectionManual>(selection));
}

std::optional<std::string> pick_model_client_version(const std::vector<Installation>& candidates) {
  for (const Installation& c : candidates) {
    if (c.kind == "cli" && c.runtime_version) return c.runtime_version;
  }
  // Reached only when no "cli" entry has a version: desktop 0.2.0 listed before cli 0.1.0 still
  // gives 0.1.0.
  for (const Installation& c : candidates) {
    if (c.runtime_version) return c.runtime_version;
  }
  return std::nullopt;
}

}  // namespace lumivane
