/*
 * Finds the configuration template for a set of runtimes by turning them into one request and
 * looking that request up among cached service answers, pinned answers and the built-in templates.
 * A run settles installations and selection first, builds the request from them, pins an answer
 * for a new request, may ask the service, and only then works out what is in use. Service answers
 * land in `cached`; they reach `selected` through a first pin or an explicit adoption, so a newer
 * template is reported before it takes effect. The steps change the caller's state and store in
 * place.
 */
#include "config/matching.h"

#include <algorithm>
#include <cstdlib>

#include "config/codex_records.h"
#include "config/selection.h"
#include "config/versions.h"
#include "network/http_client.h"
#include "network/json_body.h"
#include "support/build_settings.h"
#include "support/json_reader.h"
#include "support/semver/version.h"

namespace lumivane {
namespace {

std::string template_service_url() {
#ifdef LUMIVANE_TEST_HOOKS
  // In test builds the variable wins whenever it is set, even to an empty text, because getenv
  // answers null only for an unset name.
  if (const char* url = std::getenv("LUMIVANE_TEST_TEMPLATE_SERVICE_URL")) return url;
#endif
  return LUMIVANE_TEMPLATE_SERVICE_URL;
}

// `runtimeVersion` is present even when unknown, as null, while `appVersion` appears only for a
// desktop candidate that has one. These fields alone decide whether two candidates count as the
// same target; their ids play no part.
Json request_target(const Installation& candidate) {
  Json target = Json::object();
  target["kind"] = candidate.kind;
  target["runtimeVersion"] = candidate.runtime_version ? Json(*candidate.runtime_version) : Json(nullptr);
  if (candidate.kind == "desktop" && candidate.app_version) target["appVersion"] = *candidate.app_version;
  return target;
}

// The pointer leads into `document` and is valid only while that value lives unchanged. Null means
// the key is absent, which is not the same as a key holding JSON null.
const Json* template_of_document(const Json& document) {
  auto t = document.find("template");
  return t == document.end() ? nullptr : &*t;
}

// Treats a missing key and a JSON null alike: the document names no template.
bool is_non_null_template(const Json* t) { return t != nullptr && !t->is_null(); }

// The answer must not go back in release, nor differ at the same release,
// from what the store already holds for the request.
bool consistent_with_known_documents(const TemplateStore& store, const Json& answer, const Json& request) {
  // `release` is read without a type test, so validate_resolution_document has to run first, as
  // accept_service_answer does.
  const std::uint64_t release = answer["release"].get<std::uint64_t>();
  for (const std::vector<Json>* list : {&store.cached, &store.selected}) {
    for (const Json& known : *list) {
      if (!resolution_request_equals(known, request)) continue;
      const std::uint64_t known_release = known["release"].get<std::uint64_t>();
      // With release 7 known for this request, an answer at 6 fails here, one at 7 passes only
      // with equal content, and one at 8 passes.
      if (release < known_release) return false;
      if (release == known_release && !json_structurally_equal(answer, known)) return false;
    }
  }
  return true;
}

// A service may not change a template without changing its version.
bool same_version_same_digest(const TemplateStore& store, const Json& candidate) {
  const std::string digest = compute_template_digest(candidate);
  // A clash is the same id and version with another digest. The null defaults let an entry that
  // lacks either key be compared without an error.
  auto clashes = [&](const Json& other) {
    return other.is_object() && other.value("id", Json()) == candidate["id"] &&
           other.value("version", Json()) == candidate["version"] && compute_template_digest(other) != digest;
  };
  for (const Json& builtin : store.builtin_templates()) {
    if (clashes(builtin)) return false;
  }
  for (const std::vector<Json>* list : {&store.cached, &store.selected}) {
    for (const Json& known : *list) {
      const Json* t = template_of_document(known);
      if (is_non_null_template(t) && clashes(*t)) return false;
    }
  }
  return true;
}

// Stores an answer in `cached` only after every test has passed, and returns true only when the
// cache was written too. The order matters: the body's shape and validity are settled before its
// release and template are compared with the store.
bool accept_service_answer(TemplateStore& store, const Json& request, const TemplateServiceAnswer& answer) {
  const Json& body = answer.body;
  if (!body.is_object()) return false;
  const Json* chosen = template_of_document(body);
  // Status and template must agree: 200 needs a template, 404 needs a missing or null one. A 404
  // body still has to be a full document and is cached like the others, so the store remembers
  // that nothing fits this request.
  if (answer.status == 200) {
    if (!is_non_null_template(chosen)) return false;
  } else if (answer.status == 404) {
    if (is_non_null_template(chosen)) return false;
  } else {
    return false;
  }
  if (!validate_resolution_document(body, request)) return false;
  // An answer may not fall behind the built-in templates; a release equal to theirs is accepted.
  if (body["release"].get<std::uint64_t>() < store.builtin_release()) return false;
  if (!consistent_with_known_documents(store, body, request)) return false;
  if (is_non_null_template(chosen) && !same_version_same_digest(store, *chosen)) return false;
  // The copy puts the list back when the write fails, so memory does not keep an answer that was
  // reported as refused.
  const std::vector<Json> before = store.cached;
  push_resolution(store.cached, body);
  if (!write_template_cache(store)) {
    store.cached = before;
    return false;
  }
  return true;
}

// The null made here for a missing template is what later turns on `needsSelection`.
Json identity_or_null(const Json* candidate) {
  return is_non_null_template(candidate) ? template_identity(*candidate) : Json(nullptr);
}

// Turns a stored Auto into the installation configuration is made for.
bool pin_auto_selection(CodexRuntimeState& state) {
  if (!std::holds_alternative<SelectionAuto>(state.selection)) return false;
  const Installation* pick = nullptr;
  // The first desktop installation with a known version wins, wherever it stands in the list;
  // without one, the first installation of any kind with a version does. A desktop entry without a
  // version is passed over in both loops.
  for (const Installation& i : state.installations) {
    if (i.kind == "desktop" && i.runtime_version) {
      pick = &i;
      break;
    }
  }
  if (!pick) {
    for (const Installation& i : state.installations) {
      if (i.runtime_version) {
        pick = &i;
        break;
      }
    }
  }
  // With no version known, the selection stays Auto and a later run can try again.
  if (!pick) return false;
  state.selection = SelectionInstalled{pick->id};
  return true;
}

}  // namespace

Json build_template_request(const std::vector<Installation>& candidates) {
  std::vector<std::string> texts;
  for (const Installation& c : candidates) texts.push_back(dump_json_lossy(request_target(c)));
  // Sorting makes the request independent of the order in which candidates were found, and it has
  // to come before std::unique, which drops only neighbouring duplicates: B, A, B becomes A, B.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  Json request = Json::object();
  request["clientVersion"] = LUMIVANE_APP_VERSION;
  request["targets"] = Json::array();
  for (const std::string& text : texts) request["targets"].push_back(*read_json(text));
  return request;
}

bool matches_template_specifically(const Json& request, const Json& candidate) {
  auto is_default = candidate.find("default");
  // Only a boolean true marks a default template; a missing, false or non-boolean `default` goes
  // on to the compatibility test, which takes its two arguments in the opposite order.
  if (is_default != candidate.end() && is_default->is_boolean() && is_default->get<bool>()) return false;
  return is_template_compatible(candidate, request);
}

Json choose_local_template(const TemplateStore& store, const Json& request) {
  std::vector<const Json*> fitting;
  for (const Json& t : store.builtin_templates()) {
    if (matches_template_specifically(request, t)) fitting.push_back(&t);
  }
  Json choice = nullptr;
  if (!fitting.empty()) {
    std::stable_sort(fitting.begin(), fitting.end(),
                     [](const Json* a, const Json* b) { return template_version_is_newer(*a, *b); });
    // After the sort the newest stands first. Two matches sharing the top version are ambiguous,
    // so the choice stays null and the default is not tried: versions 3, 3, 2 give null, while 3,
    // 2, 2 give 3.
    const bool tie = fitting.size() >= 2 && (*fitting[0])["version"] == (*fitting[1])["version"];
    if (!tie) choice = *fitting[0];
  } else {
    // The default template serves only when nothing fits specifically, and the first one found is
    // taken.
    for (const Json& t : store.builtin_templates()) {
      if (t.value("default", false) == true) {
        choice = t;
        break;
      }
    }
  }
  // The result has the fields of a service document, with a null template when nothing was chosen,
  // so it can be pinned and looked up in the same way.
  Json document = Json::object();
  document["schemaVersion"] = 1;
  document["release"] = store.builtin_release();
  document["request"] = request;
  document["template"] = std::move(choice);
  return document;
}

Result<Json> resolve_template_for_request(const TemplateStore& store, const Json& request) {
  auto cached = find_resolution_for_request(store.cached, request);
  // A cached answer without a template outranks even a pinned one: the service has said that
  // nothing fits.
  if (cached && !is_non_null_template(template_of_document(store.cached[*cached]))) {
    return fail(kNoMatchingTemplate);
  }
  Json document;
  // The pinned answer comes before the cached one, so a newer service answer does not take effect
  // until it is adopted.
  if (auto selected = find_resolution_for_request(store.selected, request)) {
    document = store.selected[*selected];
  } else if (cached) {
    document = store.cached[*cached];
  } else {
    document = choose_local_template(store, request);
  }
  const Json* chosen = template_of_document(document);
  if (!is_non_null_template(chosen)) return fail(kNoMatchingTemplate);
  return *chosen;
}

TemplateService http_template_service(const HttpClient& client) {
  // The client is captured by value, so the returned function does not depend on the caller's
  // reference staying alive.
  return [client](const Json& request) -> Result<TemplateServiceAnswer> {
    auto body = dump_json(request);
    if (!body) return fail(body.error());
    HttpRequest post{.url = template_service_url(),
                     .headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
                     .timeout = std::nullopt,
                     .body = std::move(*body)};
    auto response = client.send(post);
    if (!response) return fail(response.error());
    const long status = response->status();
    // 404 passes because its body can be an answer that nothing fits; any other status ends here
    // before the body is read.
    if (status != 200 && status != 404) return fail("unexpected status");
    auto json = read_json_body(std::move(*response), kTemplateServiceBodyCap);
    if (!json) return fail(json.error());
    return TemplateServiceAnswer{status, std::move(*json)};
  };
}

TemplateRunHost default_template_run_host(const CodexRuntimeState& state) {
  TemplateRunHost host;
  host.detect = [] { return detect_codex_installations(default_detection_host()); };
  if (state.http_client) {
    host.service = http_template_service(*state.http_client);
  } else {
    // Without a client the service is a function that fails, so a run goes on as offline and needs
    // no test for an empty function.
    host.service = [](const Json&) -> Result<TemplateServiceAnswer> { return fail("no client"); };
  }
  host.now = [] { return std::chrono::steady_clock::now(); };
  return host;
}

void refresh_from_template_service(TemplateStore& store, const Json& request, const TemplateRunHost& host) {
  auto answer = host.service(request);
  const bool accepted = answer && accept_service_answer(store, request, *answer);
  // Offline also covers an answer that arrived but was refused or could not be written. The time
  // below is noted in each case, so a failing service is not asked again on every run within the
  // pause.
  store.offline = !accepted;
  store.last_remote_call = host.now();
}

Result<Json> resolve_codex_templates(CodexRuntimeState& state, const std::optional<Selection>& selection, bool force,
                                     bool adopt_latest, const TemplateRunHost& host) {
  if (!state.templates) return fail(kNoMatchingTemplate);
  TemplateStore& store = *state.templates;
  // Set when the stored selection changes; it later forces a call to the service even within the
  // pause.
  bool changed = false;

  // Detect the installations until one detection has worked, or again when
  // asked to look on a machine where nothing was found.
  if (!state.installations_detected || (force && !selection && state.installations.empty())) {
    auto detected = host.detect();
    if (detected) {
      state.installations = std::move(detected->installations);
      state.installations_detected = true;
      if (const auto* installed = std::get_if<SelectionInstalled>(&state.selection)) {
        // An installation that the new detection no longer lists would make the stored id point at
        // nothing, so the selection returns to Auto and is pinned afresh further down.
        const bool still_there = std::any_of(state.installations.begin(), state.installations.end(),
                                             [&](const Installation& i) { return i.id == installed->id; });
        if (!still_there) {
          state.selection = SelectionAuto{};
          changed = true;
        }
      }
    } else {
      // A version typed in by hand needs no detection: a failing Store query
      // must not lock the user out of entering one.
      const Selection& in_effect = selection ? *selection : state.selection;
      if (!std::holds_alternative<SelectionManual>(in_effect)) return fail(detected.error());
    }
  }

  // A given selection must resolve before it is stored.
  if (selection) {
    if (auto judged = resolve_selection(state.installations, *selection); !judged) return fail(judged.error());
    state.selection = *selection;
    changed = true;
  }

  // Auto is pinned to one installation with a version.
  if (pin_auto_selection(state)) changed = true;

  // The selection's candidates make the template request.
  auto candidates = resolve_selection(state.installations, state.selection);
  if (!candidates) return fail(candidates.error());
  const Json request = build_template_request(*candidates);

  // A request seen for the first time gets an answer pinned: the cached
  // one, else the best local template.
  if (!find_resolution_for_request(store.selected, request)) {
    auto cached = find_resolution_for_request(store.cached, request);
    push_resolution(store.selected, cached ? store.cached[*cached] : choose_local_template(store, request));
    if (auto written = write_template_cache(store); !written) return fail(written.error());
  }

  // Ask the service unless it was asked recently and nothing changed.
  const bool recent = store.last_remote_call && host.now() - *store.last_remote_call <= kTemplateServicePause;
  if (force || changed || !recent) refresh_from_template_service(store, request, host);

  // Adopt the service's latest answer when asked to.
  if (adopt_latest) {
    // When the pause kept this run from asking, the flag still tells how the last call went, so an
    // earlier failure refuses the adoption as well.
    if (store.offline) return fail(kLatestTemplateUnavailable);
    auto cached = find_resolution_for_request(store.cached, request);
    if (!cached || !is_non_null_template(template_of_document(store.cached[*cached]))) {
      return fail(kNoTemplateUpdate);
    }
    const std::vector<Json> before = store.selected;
    push_resolution(store.selected, store.cached[*cached]);
    if (auto written = write_template_cache(store); !written) {
      store.selected = before;
      return fail(written.error());
    }
  }

  // The answer: the template in use, the latest one known, and whether the
  // latest is newer.
  auto in_use = resolve_template_for_request(store, request);
  Json latest_template = nullptr;
  // A cached answer is used even when its template is null, so the local choice is not presented
  // as the latest against the service's answer.
  if (auto cached = find_resolution_for_request(store.cached, request)) {
    latest_template = store.cached[*cached]["template"];
  } else {
    latest_template = choose_local_template(store, request)["template"];
  }
  const Json current = in_use ? identity_or_null(&*in_use) : Json(nullptr);
  const Json latest = identity_or_null(&latest_template);
  // The version comparison needs two real templates, so both tests before it have to stay in
  // front.
  const bool update_available =
      in_use && !latest_template.is_null() && template_version_is_newer(latest_template, *in_use);

  Json result = Json::object();
  result["template"] = current;
  result["latestTemplate"] = latest;
  result["templateUpdateAvailable"] = update_available;
  result["offline"] = store.offline;
  result["needsSelection"] = current.is_null() || latest.is_null();
  result["installations"] = Json::array();
  for (const Installation& i : state.installations) result["installations"].push_back(installation_to_json(i));
  result["selection"] = selection_to_json(state.selection);
  auto client_version = pick_model_client_version(*candidates);
  result["modelClientVersion"] = client_version ? Json(*client_version) : Json(nullptr);
  return result;
}

}  // namespace lumivane
