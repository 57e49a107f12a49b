/*
 * Turns a runtime choice into its JSON form and back. decode_selection reads the tag first and
 * hands the whole object to the decoder for that mode, which walks the keys and stops at the first
 * problem it meets. selection_to_json writes the same keys the decoders accept, so a choice
 * survives the round trip.
 */
#include "config/runtime_records.h"

#include "support/decode_errors.h"

namespace lumivane {
namespace {

constexpr std::string_view kSelectionExpectation = "internally tagged enum Selection";

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return fail(decode::invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Skips "mode" because decode_selection has already read it; without the skip it would be refused
// as an unknown field. Only the type of the id is checked, so an empty string passes.
Result<Selection> decode_installed(const Json& object) {
  std::optional<std::string> id;
  for (const auto& [key, value] : object.items()) {
    if (key == "mode") continue;
    if (key != "id") return fail(decode::unknown_field(key, {"id"}));
    auto text = read_string(value);
    if (!text) return fail(text.error());
    id = std::move(*text);
  }
  if (!id) return fail(decode::missing_field("id"));
  return SelectionInstalled{std::move(*id)};
}

Result<Selection> decode_manual(const Json& object) {
  std::optional<std::string> kind, runtime_version, app_version;
  for (const auto& [key, value] : object.items()) {
    if (key == "mode") continue;
    if (key == "kind" || key == "runtimeVersion") {
      auto text = read_string(value);
      if (!text) return fail(text.error());
      (key == "kind" ? kind : runtime_version) = std::move(*text);
    } else if (key == "appVersion") {
      // Null counts the same as a missing key, which lets the null written by selection_to_json be
      // read back.
      if (value.is_null()) continue;
      auto text = read_string(value);
      if (!text) return fail(text.error());
      app_version = std::move(*text);
    } else {
      return fail(decode::unknown_field(key, {"kind", "runtimeVersion", "appVersion"}));
    }
  }
  // Required fields are checked after the walk, so an unknown key or a wrong type is reported
  // before a missing field.
  if (!kind) return fail(decode::missing_field("kind"));
  if (!runtime_version) return fail(decode::missing_field("runtimeVersion"));
  return SelectionManual{std::move(*kind), std::move(*runtime_version), std::move(app_version)};
}

}  // namespace

Json selection_to_json(const Selection& selection) {
  Json out = Json::object();
  if (std::holds_alternative<SelectionAuto>(selection)) {
    out["mode"] = "auto";
  } else if (const auto* installed = std::get_if<SelectionInstalled>(&selection)) {
    out["mode"] = "installed";
    out["id"] = installed->id;
  } else {
    const auto& manual = std::get<SelectionManual>(selection);
    out["mode"] = "manual";
    out["kind"] = manual.kind;
    out["runtimeVersion"] = manual.runtime_version;
    // Written as null when there is none, so the manual form has the same four keys either way.
    out["appVersion"] = manual.app_version ? Json(*manual.app_version) : Json(nullptr);
  }
  return out;
}

Result<Selection> decode_selection(const Json& value) {
  if (!value.is_object()) return fail(decode::invalid_type(value, kSelectionExpectation));
  auto mode = value.find("mode");
  if (mode == value.end()) return fail(decode::missing_field("mode"));
  if (!mode->is_string()) return fail(decode::invalid_type(*mode, "variant identifier"));
  const std::string& name = mode->get_ref<const std::string&>();
  if (name == "auto") return SelectionAuto{};  // other keys are ignored
  if (name == "installed") return decode_installed(value);
  if (name == "manual") return decode_manual(value);
  return fail(decode::unknown_variant(name, {"auto", "installed", "manual"}));
}

}  // namespace lumivane
