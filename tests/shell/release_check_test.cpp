// check_github_update through the dispatcher with the window's real updater
// against a loopback release host that redirects to its storage host.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "common/temp_dir.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "core/fake_host.h"
#include "minisign_signer.h"
#include "mock_relay/mock_relay.h"
#include "shell/release_updates.h"

namespace lumivane::shell {
namespace {

// Joins the real command, updater and resource table to a local relay that plays both release
// hosts. A test publishes a manifest on the storage side, runs check(), and then looks at the
// answer or at the update stored for the window.
class ReleaseCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the check at the relay; the last argument replaces a value that is already set.
    setenv("LUMIVANE_TEST_RELEASE_MANIFEST_URL",
           relay.https("/owner/repo/releases/latest/download/latest.json").c_str(), 1);
    // The release address only redirects. The manifest is served by the second host, so a test
    // changes just that route, and a good answer proves that the redirect was followed.
    relay.route("https:/owner/repo/releases/latest/download/latest.json",
                Json{{"status", 302}, {"headers", {{"Location", relay.https2("/storage/latest.json")}}}, {"body", ""}});
    // The paths lie in a temporary home, away from the user's own files.
    CodexState codex;
    codex.default_config_path = home.path() / "config.toml";
    codex.selected_config_path = codex.default_config_path;
    ClaudeState claude;
    state = std::make_unique<AppState>(std::move(codex), std::move(claude), home.path() / "claude-desktop",
                                       CodexRuntimeState{}, host, host);
    // A plain pointer: `updates` is declared before `state`, so it is destroyed after it.
    state->updates = &updates;
  }
  // The variable belongs to the whole process and would otherwise reach later tests.
  void TearDown() override { unsetenv("LUMIVANE_TEST_RELEASE_MANIFEST_URL"); }

  // Publishing again replaces the manifest that the next check reads.
  void publish(const Json& manifest) { relay.route("https2:/storage/latest.json", Json{{"body_json", manifest}}); }
  // The announced version and the one bound into the signature are separate, so a test can make
  // them disagree. The signature covers the package bytes, not the manifest.
  Json manifest(const std::string& version, const std::string& signed_version) {
    Json m = {{"version", version}, {"notes", "fixes"}};
    m["platforms"][std::string(update_target()) + "-" + std::string(update_arch())] = {
        {"url", relay.https2("/storage/pkg")}, {"signature", signer.sign_release(package, signed_version)}};
    return m;
  }

  // Runs the command as the window "main" and waits until the tasks are idle, so the answer is
  // there before it is read. The lock covers a reply that comes from a task thread. If no reply
  // came, the result is the failure "no answer".
  Result<Json> check(Json args = Json::object()) {
    std::mutex mutex;
    std::optional<Result<Json>> answer;
    EXPECT_TRUE(dispatch_command(*state, CommandCall{"check_github_update", std::move(args), "main"},
                                 [&](Result<Json> result) {
                                   std::lock_guard lock(mutex);
                                   answer = std::move(result);
                                 }));
    state->tasks.wait_idle();
    std::lock_guard lock(mutex);
    return answer.value_or(fail("no answer"));
  }

  // Members are built in this order and destroyed in reverse. The updater needs the signer's key
  // and the fetcher, and `updates` needs the updater and the table, so moving a line up can hand
  // over something not yet built.
  lumivane::testing::MockRelay relay;
  lumivane::testing::TempDir home;
  lumivane::testing::FakeHost host;
  testing::Signer signer;
  std::string package = "release package bytes";
  CurlFetcher fetcher;
  Updater updater{UpdaterSettings{{}, signer.public_key_setting()}, "0.2.4", fetcher};
  ResourceTable resources;
  ReleaseUpdates updates{updater, resources};
  std::unique_ptr<AppState> state;
};

TEST_F(ReleaseCheck, OffersTheLatestReleaseAndKeepsItForTheWindow) {
  relay.route("https2:/storage/pkg", Json{{"body", package}});
  publish(manifest("0.9.0", "0.9.0"));
  auto offer = check();
  ASSERT_TRUE(offer.has_value()) << offer.error();
  ASSERT_TRUE(offer->is_object()) << offer->dump();
  // The id is chosen by the table, so it is read first and put into the expected answer.
  const uint32_t rid = (*offer)["rid"];
  EXPECT_EQ(offer->dump(), Json({{"currentVersion", "0.2.4"},
                                 {"version", "0.9.0"},
                                 {"body", "fixes"},
                                 {"rawJson", manifest("0.9.0", "0.9.0")},
                                 {"rid", rid}})
                               .dump());
  // The update is kept under the window that asked: the same id under another window finds
  // nothing.
  auto stored = resources.get<PendingUpdate>("main", rid);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(resources.get<PendingUpdate>("other", rid));
  // The stored update is enough to fetch the package and pass its signature and version checks.
  EXPECT_TRUE(updater.download(*stored, std::chrono::seconds(30), [](const Json&) {}));

  auto expected = check({{"expectedVersion", "0.9.0"}});
  ASSERT_TRUE(expected.has_value() && expected->is_object());
  // A second check stores a new entry with a higher id instead of reusing the first.
  EXPECT_GT((*expected)["rid"].get<uint32_t>(), rid);

  // Another expected version, byte for byte: nothing offered, nothing stored.
  for (const char* other : {"v0.9.0", "0.9.0+build", "0.9", ""}) {
    // The comparison is of text, not of version meaning: a "v" in front or build data behind
    // already makes it another version. An empty string is a version that doesn't match, not a
    // missing argument. The answer is null, not an error.
    EXPECT_EQ(check({{"expectedVersion", other}}), Json(nullptr)) << other;
  }
  // Looks one id past the last offer, where an entry stored by a refused check would turn up.
  EXPECT_FALSE(resources.get<PendingUpdate>("main", (*expected)["rid"].get<uint32_t>() + 1));

  // Not newer than the running version.
  publish(manifest("0.2.4", "0.2.4"));
  EXPECT_EQ(check(), Json(nullptr));
  // No release notes.
  Json bare = manifest("1.0.0", "1.0.0");
  // Missing notes don't spoil the offer; its body is null rather than an empty text.
  bare.erase("notes");
  publish(bare);
  auto without_notes = check();
  ASSERT_TRUE(without_notes.has_value() && without_notes->is_object());
  EXPECT_TRUE((*without_notes)["body"].is_null());
}

// The manifest announces 9.9.9, but the package was signed as 0.2.1, older than the running 0.2.4.
// The check still makes the offer, because the announced version is newer. The download compares
// it with the signed version and refuses, naming 0.2.1 in its error.
TEST_F(ReleaseCheck, AnOlderSignedPackageIsNeverInstalledAsANewerVersion) {
  relay.route("https2:/storage/pkg", Json{{"body", package}});
  publish(manifest("9.9.9", "0.2.1"));
  auto offer = check();
  ASSERT_TRUE(offer.has_value() && offer->is_object()) << (offer ? offer->dump() : offer.error());
  auto stored = resources.get<PendingUpdate>("main", (*offer)["rid"].get<uint32_t>());
  ASSERT_TRUE(stored);
  auto downloaded = updater.download(*stored, std::chrono::seconds(30), [](const Json&) {});
  ASSERT_FALSE(downloaded);
  EXPECT_NE(downloaded.error().find("0.2.1"), std::string::npos) << downloaded.error();
}

TEST_F(ReleaseCheck, FailuresCarryTheUpdatersText) {
  // The redirect still works; the failure comes from the storage host, and its status must reach
  // the caller.
  relay.route("https2:/storage/latest.json", Json{{"status", 404}});
  auto missing = check();
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("404"), std::string::npos) << missing.error();

  setenv("LUMIVANE_TEST_RELEASE_MANIFEST_URL", "not a url", 1);
  // The address is read anew for each check, so changing the variable is enough. This text is
  // compared whole.
  EXPECT_EQ(check(), fail("Invalid GitHub update endpoint"));
  // The manifest must come over https; a plain http address fails.
  setenv("LUMIVANE_TEST_RELEASE_MANIFEST_URL", relay.http("/latest.json").c_str(), 1);
  EXPECT_FALSE(check().has_value());

  // A host that accepts and stays silent: the check gives up at 15 s.
  relay.route("https:/silent.json", Json{{"no_answer", true}});
  setenv("LUMIVANE_TEST_RELEASE_MANIFEST_URL", relay.https("/silent.json").c_str(), 1);
  const auto started = std::chrono::steady_clock::now();
  auto silent = check();
  ASSERT_FALSE(silent.has_value());
  EXPECT_NE(silent.error().find("update request failed"), std::string::npos) << silent.error();
  // The bound is well above the 15 s limit, so a slow machine passes, yet a check that never gives
  // up in time fails.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
}

}  // namespace
}  // namespace lumivane::shell
