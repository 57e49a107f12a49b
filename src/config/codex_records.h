// The records of the Codex group that core holds in AppState and the Codex
// units work on: the group's state, the runtime state under the operation
// lock, and the connection a configuration is made for. Here, below core, so
// that the Codex units take the pieces they work on and never see AppState.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/runtime_records.h"

namespace lumivane {

// Completed by their own units; the records only hold them.
struct ConfigPlan;
struct TemplateStore;
class HttpClient;

struct CodexState {
  std::filesystem::path data_dir;     // canonical; backups live in its "backups"
  std::filesystem::path selected_config_path;
  std::filesystem::path default_config_path;  // config.toml in the Codex home
  std::map<std::string, std::shared_ptr<ConfigPlan>> plans;  // pending, by id
};

// Guarded by the operation lock.
struct CodexRuntimeState {
  std::vector<Installation> installations;
  Selection selection = SelectionAuto{};
  bool installations_detected = false;
  std::shared_ptr<HttpClient> http_client;  // https only
  std::shared_ptr<TemplateStore> templates;
};

struct Connection {
  std::string base_url;
  std::string api_key;  // empty: no new key given
  std::string model;
};

enum class ModelChannel { api, official };
enum class Speed { standard, fast };

}  // namespace lumivane
