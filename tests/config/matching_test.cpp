/*
 * Drives resolve_codex_templates against a store in a temporary directory, with detection, the
 * template service and the clock replaced by lambdas that read fixture members. A test sets
 * detection_ and, through serve(), service_answer_, then calls run() and checks the returned Json,
 * the counters, or a store loaded again from disk. State carries over between run() calls within
 * one test, so their order matters: a first run pins a selection and a template that later runs
 * start from. The last test puts the real HTTP service in place of the lambda and lets it talk to
 * a mock relay.
 */
#include "config/matching.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/selection.h"
#include "core/app_state.h"
#include "mock_relay/mock_relay.h"
#include "network/http_client.h"
#include "support/build_settings.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

using namespace std::chrono_literals;

Installation cli(std::optional<std::string> version) {
  return Installation{.id = "cli", .kind = "cli", .runtime_version = std::move(version), .app_version = std::nullopt};
}
Installation desktop(std::string id, std::optional<std::string> version, std::optional<std::string> app = std::nullopt) {
  return Installation{.id = std::move(id), .kind = "desktop", .runtime_version = std::move(version),
                      .app_version = std::move(app)};
}

// Dereferences the result unchecked, so it is only for literals known to be valid JSON.
Json parse(std::string_view text) { return *read_json(text); }

// A valid template for any "cli" runtime, to serve from the fake service.
Json service_template(const std::string& version, const std::string& id = "relay-cli") {
  // The range >=0.1.0 covers the 0.120.0 used with this template below, so a refused answer is
  // refused for what the test altered and not for its target. The id and version are spliced in
  // unescaped and must not contain quotes.
  return parse(R"({"id":")" + id + R"(","version":")" + version + R"(","targets":[{"kind":"cli","runtimeRange":">=0.1.0"}],
    "set":{"model_provider":"custom","model":"$model","model_providers":{"custom":{"base_url":"$base_url",
    "experimental_bearer_token":"$api_key","http_headers":{"x-openai-actor-authorization":"$base_url"}}}},
    "remove":[],"default":false})");
}

// The answer repeats the request it belongs to, and a different one there gets it refused. Release
// 8 is one above the local document's 7, so by default an answer counts as newer.
Json answer_document(const Json& request, Json chosen, std::uint64_t release = 8) {
  Json d = Json::object();
  d["schemaVersion"] = 1;
  d["release"] = release;
  d["request"] = request;
  d["template"] = std::move(chosen);
  return d;
}

class TemplateRun : public ::testing::Test {
 protected:
  // Process id and test name keep parallel test processes out of each other's directory. The
  // removal before the creation clears what a crashed run with the same id may have left, since a
  // leftover cache file would change which template is pinned.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("lumivane-matching-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto store = load_template_store(dir_);
    ASSERT_TRUE(store);
    state_.templates = std::make_shared<TemplateStore>(std::move(*store));
    // Reads detection_ at call time, so a test can change the outcome between two runs. The
    // counter goes up before the failure check and therefore counts failed detections too.
    host_.detect = [this]() -> Result<DetectionResult> {
      ++detections_;
      if (!detection_) return fail(detection_.error());
      return DetectionResult{*detection_, {}};
    };
    // The request is recorded before the answer is looked up, so sent_ also counts attempts that
    // end as "unreachable", which is the outcome until a test calls serve().
    host_.service = [this](const Json& request) -> Result<TemplateServiceAnswer> {
      sent_.push_back(request);
      if (!service_answer_) return fail("unreachable");
      return *service_answer_;
    };
    host_.now = [this] { return now_; };
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Without a selection the run works from the one stored in state_. A given selection replaces
  // it, unless it is refused.
  Result<Json> run(std::optional<Selection> selection = std::nullopt, bool force = false, bool adopt = false) {
    return resolve_codex_templates(state_, selection, force, adopt, host_);
  }
  void serve(long status, Json body) { service_answer_ = TemplateServiceAnswer{status, std::move(body)}; }
  Json request_for(const std::vector<Installation>& candidates) { return build_template_request(candidates); }
  // Refers to the store that state_ holds, so a test's edits to it are what the next run() sees.
  TemplateStore& store() { return *state_.templates; }

  std::filesystem::path dir_;
  CodexRuntimeState state_;
  TemplateRunHost host_;
  // By default detection succeeds and finds nothing, which is not the same as a failed detection.
  Result<std::vector<Installation>> detection_ = std::vector<Installation>{};
  std::optional<TemplateServiceAnswer> service_answer_;
  std::vector<Json> sent_;
  int detections_ = 0;
  // Stands still unless a test moves it, so the five-minute interval can be checked to the second
  // without waiting.
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(1000h);
};

// Five candidates become three targets. Ids are not sent, so desktop:a and desktop:b collapse into
// one, as do the two equal cli entries. An unknown runtime version is written as null and sorts
// last here, while an absent app version leaves its key out.
TEST(TemplateRequest, OneSortedTargetPerDistinctCandidate) {
  Json request = build_template_request(
      {desktop("desktop:a", "0.160.0", "1.2.3"), cli("0.50.0"), desktop("desktop:b", "0.160.0", "1.2.3"),
       desktop("desktop:c", std::nullopt), cli("0.50.0")});
  EXPECT_EQ(request.dump(), std::string(R"({"clientVersion":")") + LUMIVANE_APP_VERSION +
                                R"(","targets":[{"kind":"cli","runtimeVersion":"0.50.0"},)"
                                R"({"kind":"desktop","runtimeVersion":"0.160.0","appVersion":"1.2.3"},)"
                                R"({"kind":"desktop","runtimeVersion":null}]})");
}

// The two versions sit on either side of the boundary between the built-in templates: 0.156.0 gets
// the native catalog one, 0.155.9 still gets the default. With no service answer, the latest
// template is simply the one in use.
TEST_F(TemplateRun, BuiltinStorePicksByRuntimeVersion) {
  detection_ = std::vector<Installation>{desktop("desktop:app", "0.156.0")};
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["template"]["id"], "codex-native-catalog");
  EXPECT_EQ((*result)["template"]["version"], "1.0.4");
  EXPECT_EQ((*result)["latestTemplate"], (*result)["template"]);
  EXPECT_EQ((*result)["needsSelection"], false);
  EXPECT_EQ((*result)["offline"], true);  // the fake service is unreachable

  auto manual = run(SelectionManual{"cli", "0.155.9", std::nullopt});
  ASSERT_TRUE(manual) << manual.error();
  EXPECT_EQ((*manual)["template"]["id"], "codex-default");
  EXPECT_EQ((*manual)["template"]["version"], "1.0.3");
  EXPECT_EQ((*manual)["modelClientVersion"], "0.155.9");
  EXPECT_EQ((*manual)["selection"].dump(),
            R"({"mode":"manual","kind":"cli","runtimeVersion":"0.155.9","appVersion":null})");
}

// The cli comes first in the list and has a version, yet auto resolves to the desktop entry. The
// answer reports the resolved selection as "installed" with its id, no longer as "auto".
TEST_F(TemplateRun, AutoIsPinnedToTheDesktopRuntime) {
  detection_ = std::vector<Installation>{cli("0.50.0"), desktop("desktop:app", "0.160.0")};
  auto result = run(SelectionAuto{});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["selection"].dump(), R"({"mode":"installed","id":"desktop:app"})");
  EXPECT_EQ((*result)["modelClientVersion"], "0.160.0");
  EXPECT_EQ((*result)["installations"].dump(),
            R"([{"id":"cli","kind":"cli","runtimeVersion":"0.50.0"},)"
            R"({"id":"desktop:app","kind":"desktop","runtimeVersion":"0.160.0"}])");
}

// With no version to pin to, the selection stays auto, so a later run can still resolve it. The
// template then falls back to the default one.
TEST_F(TemplateRun, AutoStaysWhenNoInstallationHasAVersion) {
  detection_ = std::vector<Installation>{cli(std::nullopt), desktop("desktop:app", std::nullopt)};
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["selection"].dump(), R"({"mode":"auto"})");
  EXPECT_TRUE((*result)["modelClientVersion"].is_null());
  EXPECT_EQ((*result)["template"]["id"], "codex-default");
}

// The first run has stored desktop:app. "cli" is not among the detected installations, so the
// second run fails, and it must do so before it overwrites state_.selection.
TEST_F(TemplateRun, RefusedSelectionKeepsTheStoredOne) {
  detection_ = std::vector<Installation>{desktop("desktop:app", "0.160.0")};
  ASSERT_TRUE(run());
  auto refused = run(SelectionInstalled{"cli"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "请选择有效的已安装版本。");
  EXPECT_TRUE(std::holds_alternative<SelectionInstalled>(state_.selection));
  EXPECT_EQ(std::get<SelectionInstalled>(state_.selection).id, "desktop:app");
}

TEST_F(TemplateRun, DetectsUntilOneWorksThenOnlyWhenForcedOnAnEmptyList) {
  detection_ = std::vector<Installation>{};
  ASSERT_TRUE(run());
  // An empty list is still a successful detection, so this run does not repeat it.
  ASSERT_TRUE(run());
  EXPECT_EQ(detections_, 1);
  ASSERT_TRUE(run(std::nullopt, true));
  EXPECT_EQ(detections_, 2);
  // A given selection never re-detects.
  ASSERT_TRUE(run(SelectionManual{"cli", "0.160.0", std::nullopt}, true));
  EXPECT_EQ(detections_, 2);
  detection_ = std::vector<Installation>{cli("0.160.0")};
  // The list is still empty at this point, so force detects once more and now finds the cli.
  ASSERT_TRUE(run(std::nullopt, true));
  EXPECT_EQ(detections_, 3);
  ASSERT_TRUE(run(std::nullopt, true));
  EXPECT_EQ(detections_, 3);  // the list is no longer empty
}

TEST_F(TemplateRun, VanishedInstallationFallsBackToAuto) {
  detection_ = std::vector<Installation>{cli(std::nullopt), desktop("desktop:gone", std::nullopt)};
  // Neither entry has a version, so the selection keeps this id and is not moved to another
  // installation.
  ASSERT_TRUE(run(SelectionInstalled{"desktop:gone"}));
  // Needed because force detects again only while the list is empty. The new list lacks
  // desktop:gone, so the stored selection turns into auto, which then pins the cli with its
  // version.
  state_.installations.clear();  // as after an empty detection
  detection_ = std::vector<Installation>{cli("0.170.0")};
  auto result = run(std::nullopt, true);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["selection"].dump(), R"({"mode":"installed","id":"cli"})");
}

// Auto needs the list and passes the detection error on. A manual choice brings its own version,
// so the same failure only leaves the installations empty.
TEST_F(TemplateRun, FailedDetectionStillAllowsAVersionTypedByHand) {
  detection_ = fail("无法检测 Windows 应用安装状态，请重试。");
  auto automatic = run();
  ASSERT_FALSE(automatic);
  EXPECT_EQ(automatic.error(), "无法检测 Windows 应用安装状态，请重试。");
  auto manual = run(SelectionManual{"desktop", "0.160.0", "1.2025.1.0"}, true);
  ASSERT_TRUE(manual) << manual.error();
  EXPECT_EQ((*manual)["template"]["id"], "codex-native-catalog");
  EXPECT_EQ((*manual)["installations"], Json::array());
  // Later runs without a selection keep working from the stored manual choice.
  auto later = run(std::nullopt, true);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ((*later)["selection"]["mode"], "manual");
}

TEST_F(TemplateRun, NewerServiceTemplateIsOfferedThenAdopted) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  const Json request = request_for({cli("0.120.0")});
  serve(200, answer_document(request, service_template("2.0.0")));
  auto first = run();
  ASSERT_TRUE(first) << first.error();
  // The first run pinned the local choice before the service answered.
  EXPECT_EQ((*first)["template"]["id"], "codex-default");
  EXPECT_EQ((*first)["latestTemplate"]["id"], "relay-cli");
  EXPECT_EQ((*first)["templateUpdateAvailable"], true);
  EXPECT_EQ((*first)["offline"], false);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], request);

  // Adopting makes the service's template the one in use, so the latest and the current one agree
  // and no update is left to offer.
  auto adopted = run(std::nullopt, true, true);
  ASSERT_TRUE(adopted) << adopted.error();
  EXPECT_EQ((*adopted)["template"]["id"], "relay-cli");
  EXPECT_EQ((*adopted)["templateUpdateAvailable"], false);

  // The adoption survives a restart through the cache file.
  auto reloaded = load_template_store(dir_);
  ASSERT_TRUE(reloaded);
  auto in_use = resolve_template_for_request(*reloaded, request);
  ASSERT_TRUE(in_use);
  EXPECT_EQ((*in_use)["id"], "relay-cli");
}

TEST_F(TemplateRun, ServiceRefusalsOnlySetTheOfflineFlag) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  const Json request = request_for({cli("0.120.0")});
  // Changing the content while keeping id and version makes this template contradict the built-in
  // one it was copied from.
  Json builtin_clash = store().builtin_templates()[0];
  builtin_clash["set"]["model_reasoning_effort"] = "low";  // same id and version, other content
  builtin_clash["targets"] = Json::array();
  Json other_request = request;
  other_request["clientVersion"] = "9.9.9";
  // Each row breaks one rule: a status other than 200 or 404, 200 without a template, 404 with
  // one, release 6 below the local 7, an answer to another request, a clash with a built-in
  // template, and a body that is no object.
  const std::pair<long, Json> refused[] = {
      {500, answer_document(request, service_template("2.0.0"))},
      {200, answer_document(request, nullptr)},
      {404, answer_document(request, service_template("2.0.0"))},
      {200, answer_document(request, service_template("2.0.0"), 6)},
      {200, answer_document(other_request, service_template("2.0.0"))},
      {200, answer_document(request, builtin_clash)},
      {200, Json::array()},
  };
  // The clock stands still, so force is what gets each row asked. A refused answer must leave
  // nothing in cached, or it would influence the rows after it.
  for (const auto& [status, body] : refused) {
    serve(status, body);
    auto result = run(std::nullopt, true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["offline"], true) << status << " " << body.dump();
    EXPECT_TRUE(store().cached.empty()) << body.dump();
    EXPECT_EQ((*result)["template"]["id"], "codex-default");
  }
  // 404 with a null template is a valid "nothing fits" answer.
  serve(404, answer_document(request, nullptr));
  auto none = run(std::nullopt, true);
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)["offline"], false);
  // The null answer also displaces the template pinned by the earlier runs, and the user has to
  // choose.
  EXPECT_TRUE((*none)["template"].is_null());
  EXPECT_EQ((*none)["needsSelection"], true);
}

TEST_F(TemplateRun, SameReleaseMustMatchTheKnownAnswer) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  const Json request = request_for({cli("0.120.0")});
  ASSERT_TRUE(run());  // pins the local document, release 7
  // A selected entry is a whole answer document with request and release, so it can be served back
  // unchanged and is accepted as the known answer.
  Json same = store().selected[0];
  serve(200, same);
  ASSERT_EQ((*run(std::nullopt, true))["offline"], false);
  Json changed = same;
  changed["template"]["set"]["model_reasoning_effort"] = "low";
  // The new version avoids the clash with the built-in template of the same id and version, which
  // would be refused for another reason. What remains is release 7 with two different contents.
  changed["template"]["version"] = "1.0.9";
  serve(200, changed);
  EXPECT_EQ((*run(std::nullopt, true))["offline"], true);
}

// The service stays unreachable throughout, so failed attempts start the interval too. It has to
// be exceeded: after exactly 300 seconds nothing is sent, after 301 the second request goes out.
TEST_F(TemplateRun, ServiceIsAskedAtMostEveryFiveMinutesUnlessForcedOrChanged) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  ASSERT_TRUE(run());
  ASSERT_EQ(sent_.size(), 1u);  // the pin changed the selection
  now_ += 300s;
  ASSERT_TRUE(run());
  EXPECT_EQ(sent_.size(), 1u);
  now_ += 1s;
  ASSERT_TRUE(run());
  EXPECT_EQ(sent_.size(), 2u);
  ASSERT_TRUE(run(std::nullopt, true));
  EXPECT_EQ(sent_.size(), 3u);
  // Auto was already pinned to this same id, yet passing a selection explicitly is enough to ask
  // again.
  ASSERT_TRUE(run(SelectionInstalled{"cli"}));
  EXPECT_EQ(sent_.size(), 4u);
}

// An ordinary run reports a missing service through the offline flag, but an adopting run cannot
// do its job then and fails. An answer without a template gives a different error, since the
// service did reply.
TEST_F(TemplateRun, AdoptingNeedsTheServiceAndATemplate) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  auto offline = run(std::nullopt, true, true);
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error(), kLatestTemplateUnavailable);
  serve(404, answer_document(request_for({cli("0.120.0")}), nullptr));
  auto nothing = run(std::nullopt, true, true);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), kNoTemplateUpdate);
}

TEST_F(TemplateRun, CachedNullTemplateOverridesTheSelectedOne) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  ASSERT_TRUE(run());
  const Json request = request_for({cli("0.120.0")});
  // The pinned document from run() is still in selected. The cached answer for the same request
  // has release 8 and no template, and it wins, so the lookup fails instead of using the older
  // pin.
  push_resolution(store().cached, answer_document(request, nullptr));
  auto in_use = resolve_template_for_request(store(), request);
  ASSERT_FALSE(in_use);
  EXPECT_EQ(in_use.error(), kNoMatchingTemplate);
}

// The copy has the same version and targets under another id, so nothing ranks one above the other
// for 0.160.0. The choice is then null and not whichever comes first.
TEST_F(TemplateRun, TwoBuiltinTemplatesOfOneVersionTie) {
  Json twin = store().builtin_templates()[1];
  twin["id"] = "codex-native-twin";
  store().builtin["templates"].push_back(twin);
  const Json request = request_for({cli("0.160.0")});
  EXPECT_TRUE(choose_local_template(store(), request)["template"].is_null());
  // No specific match: the first default template.
  EXPECT_EQ(choose_local_template(store(), request_for({cli("0.100.0")}))["template"]["id"], "codex-default");
}

TEST_F(TemplateRun, FailedPinWriteIsTheAnswerAndTheEntryStaysInMemory) {
  detection_ = std::vector<Installation>{cli("0.120.0")};
  // This directory does not exist, so the cache file cannot be written. The run fails, but the
  // pinned entry has already been added to selected.
  store().cache_dir = dir_ / "not-there";
  auto result = run();
  ASSERT_FALSE(result);
  EXPECT_EQ(store().selected.size(), 1u);
  // The next write that works stores it.
  store().cache_dir = dir_;
  serve(200, answer_document(request_for({cli("0.120.0")}), service_template("2.0.0")));
  ASSERT_TRUE(run());
  auto reloaded = load_template_store(dir_);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->selected.size(), 1u);
  // The clock has not moved and nothing was forced, so an entry here shows that the failed run did
  // not use up the service interval. One write stored both the earlier pin and the new answer.
  EXPECT_EQ(reloaded->cached.size(), 1u);
}

TEST_F(TemplateRun, ServiceOverHttpsPostsTheCompactRequest) {
  testing::MockRelay relay;
  detection_ = std::vector<Installation>{cli("0.120.0")};
  const Json request = request_for({cli("0.120.0")});
  Json route = Json::object();
  route["status"] = 200;
  route["body_json"] = answer_document(request, service_template("2.0.0"));
  route["headers"] = Json::array({Json::array({"Content-Type", "application/json"})});
  relay.route("/config/v1/resolve", route);
  setenv("LUMIVANE_TEST_TEMPLATE_SERVICE_URL", relay.https("/config/v1/resolve").c_str(), 1);
  auto client = build_http_client(true);
  ASSERT_TRUE(client);
  host_.service = http_template_service(*client);
  auto result = run();
  // Comes before the assertions on the result, because a failing ASSERT leaves the test at once
  // and the variable would stay set for later tests in this process.
  unsetenv("LUMIVANE_TEST_TEMPLATE_SERVICE_URL");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["offline"], false);
  EXPECT_EQ((*result)["latestTemplate"]["id"], "relay-cli");
  auto sent = relay.requests_for("/config/v1/resolve");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  // Compares the body byte for byte with the compact dump, so added white space or another key
  // order would fail here.
  EXPECT_EQ(sent[0]["body"], request.dump());
  EXPECT_EQ(testing::MockRelay::header(sent[0], "Content-Type"), "application/json");
  EXPECT_EQ(testing::MockRelay::header(sent[0], "Accept"), "application/json");
}

}  // namespace
}  // namespace lumivane
