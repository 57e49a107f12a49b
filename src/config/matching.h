// Which template fits the selected runtime: the request, the local choice
// from the built-in store, the template service, and the shared run behind
// `check`, `update_template`, `configure` and `incoming`.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "config/runtime_detection.h"
#include "config/runtime_records.h"
#include "config/templates.h"
#include "support/json.h"
#include "support/result.h"

namespace lumivane {

struct CodexRuntimeState;
class HttpClient;

inline constexpr char kNoMatchingTemplate[] = "没有匹配的配置模板，请选择 Codex 版本。";
inline constexpr char kLatestTemplateUnavailable[] = "无法获取最新模板，请稍后重试。";
inline constexpr char kNoTemplateUpdate[] = "没有可用的更新模板。";
inline constexpr std::chrono::seconds kTemplateServicePause{300};
inline constexpr std::size_t kTemplateServiceBodyCap = 262'144;

// {clientVersion, targets}: one target per distinct candidate, sorted by
// their compact JSON text.
Json build_template_request(const std::vector<Installation>& candidates);

// False for a default template, else the compatibility test.
bool matches_template_specifically(const Json& request, const Json& candidate);

// A ResolutionDocument made from the built-in store alone.
Json choose_local_template(const TemplateStore& store, const Json& request);

// The template in use for the request, or kNoMatchingTemplate.
Result<Json> resolve_template_for_request(const TemplateStore& store, const Json& request);

// One answer of the template service: its status and its JSON body. A
// failure means no usable answer arrived (send, status or body failure).
struct TemplateServiceAnswer {
  long status = 0;
  Json body;
};
using TemplateService = std::function<Result<TemplateServiceAnswer>(const Json& request)>;

// POST of the request as compact JSON to the service over the shared client.
TemplateService http_template_service(const HttpClient& client);

// What a run needs from outside; tests put fakes here.
struct TemplateRunHost {
  std::function<Result<DetectionResult>()> detect;
  TemplateService service;
  std::function<std::chrono::steady_clock::time_point()> now;
};

// Real detection, the service over the state's client, the steady clock.
TemplateRunHost default_template_run_host(const CodexRuntimeState& state);

// Asks the service and keeps a valid, consistent answer in `cached`; every
// failure only sets the offline flag.
void refresh_from_template_service(TemplateStore& store, const Json& request, const TemplateRunHost& host);

// The shared run; the caller holds the operation lock. Answers the CheckResult.
Result<Json> resolve_codex_templates(CodexRuntimeState& state, const std::optional<Selection>& selection, bool force,
                                     bool adopt_latest, const TemplateRunHost& host);

}  // namespace lumivane
