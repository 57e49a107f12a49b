/*
 * Changes one setting at a time in the selected configuration. Each switch reads the file into a
 * document together with its original bytes, refuses states it cannot handle, edits the document
 * and compares it with what was there. A real change goes through one shared write path, which
 * uses the original bytes to detect a file altered meanwhile, verifies the result and empties the
 * pending plans. The last function only reads, returning the stored relay connection.
 */
#include "config/codex_switches.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "rules/api_key_rule.h"
#include "config/codex_config_path.h"
#include "config/codex_connection.h"
#include "config/codex_document.h"
#include "config/selected_config.h"
#include "config/codex_plan.h"
#include "store/file_store.h"
#include "config/native_catalog.h"
#include "config/relay_provider.h"
#include "rules/plain_directory.h"

namespace lumivane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTransportVerifyMessage = "传输协议写入后校验失败，请重新读取配置后重试。";
constexpr std::string_view kLoginVerifyMessage = "登录设置写入后校验失败，请重新读取配置后重试。";
constexpr std::string_view kSpeedVerifyMessage = "速度写入后校验失败，请重新读取配置后重试。";
constexpr std::string_view kChannelVerifyMessage = "通道写入后校验失败，请重新读取配置后重试。";
constexpr std::string_view kGeneratedTooLargeMessage = "生成的配置超过 2 MB，已保留原文件。";

Json switch_answer(const fs::path& file, bool changed) {
  Json answer = Json::object();
  answer["file"] = file.string();
  answer["changed"] = changed;
  return answer;
}

// Looks only for the key at the top level and never reads its value, so what the profile is set to
// plays no part.
Status refuse_default_profile(const toml::Document& doc) {
  if (doc.find({"profile"})) return fail(std::string(kDefaultProfileMessage));
  return {};
}

// How a switch treats a missing folder of the file before it writes.
enum class FolderRule { leave, create, create_when_selected };

// The message is used for one failure only, the read-back after the write; earlier failures carry
// their own.
struct WriteRule {
  std::string_view verify_message;
  FolderRule folder = FolderRule::leave;
};

// Proves the rendered text reads back as TOML and the file is still the one
// read, writes it atomically and reads it back; then drops the pending plans.
Result<Json> write_switched(CodexState& codex, const SelectedConfig& read, const std::string& text,
                            const WriteRule& rule) {
  // Both checks on the text come before anything touches the disk, so a rendering that does not
  // parse or is too large leaves file and folder as they were. A text of exactly the limit passes.
  if (auto reread = toml::Document::parse(text); !reread) return fail(reread.error());
  if (text.size() > kConfigFileLimit) return fail(std::string(kGeneratedTooLargeMessage));
  // The group mutex cannot hold back other programs, so the file is compared with the bytes the
  // edit started from; without this, a change saved in between would be overwritten.
  if (auto same = ensure_file_unchanged(read.path, fingerprint_contents(read.bytes)); !same) return fail(same.error());
  const fs::path folder = read.path.parent_path();
  if (rule.folder == FolderRule::create) {
    if (folder.empty() || !read.path.has_filename()) return fail(std::string(kCodexConfigFolderInvalidMessage));
    if (auto made = ensure_plain_directory(folder); !made) return fail(made.error());
  } else if (rule.folder == FolderRule::create_when_selected) {
    std::error_code error;
    // Unlike the `create` rule, an existing folder is not passed to ensure_plain_directory. A
    // lookup that fails makes `exists` return false, so that case is passed on like a missing
    // folder.
    if (!folder.empty() && !fs::exists(folder, error) && read.path == codex.selected_config_path) {
      if (auto made = ensure_plain_directory(folder); !made) return fail(made.error());
    }
  }
  // The file may carry the relay key.
  if (auto written = write_secret_file_atomically(read.path, text); !written) return fail(written.error());
  auto written_back = fingerprint_file(read.path);
  if (!written_back || *written_back != fingerprint_contents(text)) return fail(std::string(rule.verify_message));
  // Pending plans hold text computed from the old bytes and would be refused when applied, so they
  // are dropped.
  codex.plans.clear();
  return switch_answer(read.path, true);
}

// One boolean of the relay provider's table, merged in unless it already
// holds the value.
Result<Json> switch_provider_flag(CodexState& codex, SelectedConfig& read, std::string_view key, bool value,
                                  const WriteRule& rule) {
  const std::string id(kRelayProviderId);
  // An absent key is not the same as false: as_bool then gives an empty optional, and comparing
  // that with false yields false. Switching websockets off in a table without the key therefore
  // writes `supports_websockets = false` and answers changed.
  if (read.doc.find({"model_providers", id, std::string(key)}).as_bool() == value) {
    return switch_answer(read.path, false);
  }
  const Json settings = {{"model_providers", {{id, {{std::string(key), value}}}}}};
  if (auto merged = merge_settings_into_toml(read.doc, settings); !merged) return fail(merged.error());
  return write_switched(codex, read, render_toml_document(read.doc), rule);
}

}  // namespace

Result<Json> switch_codex_transport(CodexState& codex, bool supports_websockets) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  if (auto refused = refuse_default_profile(read->doc); !refused) return fail(refused.error());
  if (!relay_provider_if_configured(read->doc)) return fail(std::string(kRelayKeyMissingMessage));
  return switch_provider_flag(codex, *read, "supports_websockets", supports_websockets,
                              {kTransportVerifyMessage, FolderRule::leave});
}

// Needs no configured relay, unlike the transport switch: the flag can be stored before an address
// and key exist, which is why this one may also create the folder.
Result<Json> switch_codex_login_preference(CodexState& codex, bool enabled) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  if (auto refused = refuse_default_profile(read->doc); !refused) return fail(refused.error());
  return switch_provider_flag(codex, *read, "requires_openai_auth", enabled,
                              {kLoginVerifyMessage, FolderRule::create});
}

Result<Json> switch_codex_speed(CodexState& codex, Speed speed) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  if (auto refused = refuse_default_profile(read->doc); !refused) return fail(refused.error());
  if (auto set = apply_speed_setting(read->doc, speed); !set) return fail(set.error());
  const std::string text = render_toml_document(read->doc);
  // Compares whole texts instead of the one setting, so whatever apply_speed_setting edits counts
  // as a change. A missing file has no bytes to compare with and always goes on to the write.
  if (read->bytes && text == *read->bytes) return switch_answer(read->path, false);
  return write_switched(codex, *read, text, {kSpeedVerifyMessage, FolderRule::leave});
}

// The channel is stored as the provider id in `model_provider`: the relay's id for "api", "openai"
// for "official". An unknown name or an absent relay is reported before the profile check, so
// those errors win when several apply.
Result<Json> switch_codex_channel(CodexState& codex, std::string_view channel) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  const bool has_relay = relay_provider_if_configured(read->doc).has_value();
  std::string target;
  if (channel == "api") {
    if (!has_relay) return fail(std::string(kRelayKeyMissingMessage));
    target = std::string(kRelayProviderId);
  } else if (channel == "official") {
    target = "openai";
  } else {
    return fail(std::string(kInvalidChannelMessage));
  }
  if (auto refused = refuse_default_profile(read->doc); !refused) return fail(refused.error());
  const std::string id(kRelayProviderId);
  if (channel == "api") {
    auto key = read->doc.get_string({"model_providers", id, "experimental_bearer_token"});
    // Stricter than the has_relay test above: the address must be readable and the stored key must
    // pass the key rule, or the file would select a provider that cannot be used. The official
    // channel skips this.
    if (!read_provider_base_url(read->doc, id) || !key || !validate_api_key(*key)) {
      return fail(std::string(kRelayKeyMissingMessage));
    }
  }
  const std::string current = read->doc.get_string({"model_provider"}).value_or("");
  toml::Document& doc = read->doc;
  if (channel == "official") {
    // Runs before the comparison below, so an edit it makes to the document is written even when
    // `model_provider` is already "openai".
    if (auto left = leave_native_catalog(codex, doc); !left) return fail(left.error());
  }
  // Without `model_provider`, current is "", which differs from "openai", so choosing the official
  // channel writes the setting out explicitly.
  if (current == target && render_toml_document(doc) == read->bytes.value_or("")) {
    return switch_answer(read->path, false);
  }
  if (auto merged = merge_settings_into_toml(doc, Json{{"model_provider", target}}); !merged) {
    return fail(merged.error());
  }
  return write_switched(codex, *read, render_toml_document(doc),
                        {kChannelVerifyMessage, FolderRule::create_when_selected});
}

Result<Connection> check_relay_key_configured(const CodexState& codex) {
  auto read = read_selected_config(codex);
  if (!read) return fail(read.error());
  auto base_url = read_provider_base_url(read->doc, kRelayProviderId);
  if (!base_url) return fail(std::string(kRelayKeyMissingMessage));
  // The empty string means no new key is offered, so the stored key for this address is looked up.
  auto relay = resolve_codex_api_key({codex.default_config_path, codex.selected_config_path}, "", *base_url);
  if (!relay) return fail(relay.error());
  return Connection{std::move(relay->base_url), std::move(relay->api_key), std::string()};
}

}  // namespace lumivane
