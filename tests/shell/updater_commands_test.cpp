// The page's update calls through the router: check, download with progress
// on a channel, install by resource ids, release.
#include <gtest/gtest.h>

#include <map>

#include "common/temp_dir.h"
#include "elf_fixture.h"
#include "minisign_signer.h"
#include "shell/shell_commands.h"

namespace lumivane::shell {
const AssetTable& fixture_asset_table();
namespace {

// Serves fixed bodies by exact address. An address that was not registered fails like an
// unreachable host, so a wrongly expanded endpoint shows up as a failed check.
struct StaticFetcher : HttpFetcher {
  std::map<std::string, std::string> bodies;
  Result<FetchResult> get(const std::string& url, std::chrono::milliseconds, const FetchCallbacks& cb) override {
    auto it = bodies.find(url);
    if (it == bodies.end()) return fail("could not connect");
    if (cb.on_start) cb.on_start(it->second.size());
    // The whole body goes out as one chunk, which is why the download below reports a single
    // Progress. An empty body reports none.
    if (cb.on_chunk && !it->second.empty()) cb.on_chunk(it->second);
    return FetchResult{200};
  }
};

struct Windows : WindowControl {
  void show_and_focus(std::string_view) override {}
  Status start_dragging(std::string_view) override { return {}; }
};
struct Channels : ChannelSink {
  std::vector<std::pair<int64_t, Json>> sent;
  void send(std::string_view, int64_t channel, const Json& message) override { sent.emplace_back(channel, message); }
};
struct Process : ProcessControl {
  Status restart() override { return fail("no"); }
};

TEST(UpdaterCommands, CheckDownloadInstallAndReleaseByResourceId) {
  lumivane::testing::TempDir dir;
  auto exe = dir / "lumivane";
  lumivane::testing::write_bytes(exe, "old");
  shell::testing::Signer signer;
  // The package has to be a program for the machine running the test, because installing checks
  // the header as well as the signature.
  std::string package = shell::testing::this_machine_program();
  std::string endpoint = "https://u.example/{{target}}/{{arch}}/{{current_version}}";
  Json manifest = {{"version", "0.3.0"}, {"url", "https://dl.example/pkg"}, {"signature", signer.sign_release(package, "0.3.0")}};
  StaticFetcher fetcher;
  // The key is built by the same expansion the updater applies to its endpoint, with the same
  // running version 0.2.4; a different version here would leave the check without an answer.
  fetcher.bodies[expand_update_endpoint(endpoint, update_target(), update_arch(), "0.2.4")] = manifest.dump();
  fetcher.bodies["https://dl.example/pkg"] = package;

  ApplicationContext context = *generate_app_context(fixture_asset_table());
  Windows windows;
  Channels channels;
  Process process;
  EventHub events(channels);
  ResourceTable resources;
  Updater updater(UpdaterSettings{{endpoint}, signer.public_key_setting()}, "0.2.4", fetcher);
  // The values follow the field order of ShellServices, so a reordered field must be reordered
  // here too. The path exe is the file that install will replace, and the last entry runs work
  // inline so that replies arrive before call returns.
  ShellServices s{&context, &windows, &channels, &events, &resources, &updater, &process, exe, nullptr,
                  [](std::function<void()> work) { work(); }};
  ShellCommands commands(std::move(s));
  auto call = [&](std::string name, Json args) {
    std::optional<Result<Json>> answer;
    commands.call({true, "main"}, std::move(name), std::move(args), [&](Result<Json> r) { answer = std::move(r); });
    // A command that never replied turns into an error here instead of an empty optional being
    // read.
    return answer.value_or(fail("no reply"));
  };

  auto offer = call("plugin:updater|check", {{"timeout", 15000}});
  ASSERT_TRUE(offer && offer->is_object()) << (offer ? offer->dump() : offer.error());
  EXPECT_EQ((*offer)["version"], "0.3.0");
  // The offer stays in the resource table; the page holds just this number and passes it back for
  // download and install.
  Json update_rid = (*offer)["rid"];

  // The reply is a second id, for the downloaded package, while progress goes separately to
  // channel 3.
  auto bytes_rid = call("plugin:updater|download",
                        {{"onEvent", {{"__channel__", 3}}}, {"rid", update_rid}, {"timeout", 120000}});
  ASSERT_TRUE(bytes_rid && bytes_rid->is_number_integer()) << (bytes_rid ? "" : bytes_rid.error());
  // Started, one Progress and Finished, since the fetcher sends the package in one piece.
  ASSERT_EQ(channels.sent.size(), 3u);
  EXPECT_EQ(channels.sent[0],
            std::make_pair(int64_t{3}, Json({{"event", "Started"}, {"data", {{"contentLength", package.size()}}}})));
  EXPECT_EQ(channels.sent[1].second, Json({{"event", "Progress"}, {"data", {{"chunkLength", package.size()}}}}));
  EXPECT_EQ(channels.sent[2].second, Json({{"event", "Finished"}}));

  // The ids must name an offer and its verified package, in that order.
  EXPECT_FALSE(call("plugin:updater|install", {{"updateRid", *bytes_rid}, {"bytesRid", update_rid}}));
  // A package id is a live resource but of the wrong type, so it cannot stand in for an offer.
  EXPECT_FALSE(call("plugin:updater|download", {{"rid", *bytes_rid}}));
  // Checked before the valid install, to prove that the swapped ids changed nothing on disk.
  EXPECT_EQ(lumivane::testing::read_bytes(exe), "old");
  EXPECT_EQ(call("plugin:updater|install", {{"updateRid", update_rid}, {"bytesRid", *bytes_rid}}), Json(nullptr));
  EXPECT_EQ(lumivane::testing::read_bytes(exe), package);

  EXPECT_EQ(call("plugin:resources|close", {{"rid", *bytes_rid}}), Json(nullptr));
  EXPECT_EQ(call("plugin:resources|close", {{"rid", update_rid}}), Json(nullptr));
  // The first close removed the entry, so closing the same id again is an error.
  EXPECT_FALSE(call("plugin:resources|close", {{"rid", update_rid}}));
}

}  // namespace
}  // namespace lumivane::shell
