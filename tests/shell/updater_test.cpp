/*
 * Follows an update from the manifest check through the signed download to the replaced
 * executable, with no network. FakeFetcher serves routes from memory in small chunks and logs each
 * address asked for, Signer makes the signatures, and InstalledProgram is a throwaway program to
 * overwrite. A check yields a PendingUpdate, download turns it into a verified package, and
 * install_package accepts that package alone, so the tests take the steps in this order. Refusals
 * are checked by their effects too: no request made, or the old program and its folder unchanged.
 */
#include "shell/updater.h"
#include "shell/release_updates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "common/temp_dir.h"
#include "elf_fixture.h"
#include "minisign_signer.h"

namespace lumivane::shell {
namespace {

// One canned answer. With declare_length false the fetcher reports no size, as a server does that
// sends no Content-Length.
struct Served {
  long status = 200;
  std::string body;
  bool declare_length = true;
};

struct FakeFetcher : HttpFetcher {
  std::map<std::string, Served> routes;
  std::vector<std::string> asked;
  Result<FetchResult> get(const std::string& url, std::chrono::milliseconds, const FetchCallbacks& cb) override {
    // Logged before the lookup, so an attempt at an unknown address also counts as asked.
    asked.push_back(url);
    auto it = routes.find(url);
    if (it == routes.end()) return fail("could not connect");
    const Served& s = it->second;
    // Other statuses come back as a successful fetch without any callback; judging the status is
    // left to the updater.
    if (s.status == 200) {
      if (cb.on_start) cb.on_start(s.declare_length ? std::optional<uint64_t>(s.body.size()) : std::nullopt);
      // Pieces of four bytes force several chunks: a 19 byte package arrives as four of 4 and one
      // of 3. A callback that returns false ends the transfer as a failure.
      for (size_t at = 0; at < s.body.size(); at += 4) {
        if (cb.on_chunk && !cb.on_chunk(std::string_view(s.body).substr(at, 4))) return fail("stopped");
      }
    }
    return FetchResult{s.status};
  }
};

constexpr const char* kEndpoint = "https://update.example/updates/v1/{{target}}/{{arch}}/{{current_version}}";

// The signature is placed as given and may be a dummy such as "sig" where a test stops at the
// check, since checking an offer does not verify it.
std::string manifest(std::string_view version, std::string_view signature, std::string_view url = "https://dl.example/pkg") {
  Json m = {{"version", version}, {"notes", "fixes"}, {"pub_date", "2026-01-01T00:00:00Z"}};
  m["platforms"][std::string(update_target()) + "-" + std::string(update_arch())] = {{"signature", signature},
                                                                                     {"url", url}};
  return m.dump();
}

// A program installed at `exe`: "old program" with `mode`, alone in its folder.
struct InstalledProgram {
  // The mode is set after writing, because a mode without write permission could block the write
  // itself.
  explicit InstalledProgram(mode_t mode) {
    lumivane::testing::write_bytes(exe, "old program");
    ::chmod(exe.c_str(), mode);
  }
  mode_t mode() const {
    struct stat st {};
    EXPECT_EQ(::stat(exe.c_str(), &st), 0) << exe;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    return st.st_mode & 07777;
  }
  // Counts the direct entries of the folder, so a temporary file left beside the program shows as
  // one too many.
  std::ptrdiff_t entries_in_folder() const { return std::distance(std::filesystem::directory_iterator(dir.path()), {}); }

  // Must stay before exe, whose initialiser uses it.
  lumivane::testing::TempDir dir;
  std::filesystem::path exe = dir / "lumivane";
};

class UpdaterTest : public ::testing::Test {
 protected:
  // The address the updater will really ask for, used as the route key in the tests that go
  // through check().
  std::string endpoint() const {
    return expand_update_endpoint(kEndpoint, update_target(), update_arch(), "0.2.4");
  }
  // The updater works through fetcher_, so routes changed after it was made take effect on its
  // next request.
  Updater make(std::string pubkey) { return Updater(UpdaterSettings{{kEndpoint}, std::move(pubkey)}, "0.2.4", fetcher_); }
  testing::Signer signer_;
  FakeFetcher fetcher_;
};

// Versions are compared by semantic version rules against 0.2.4. A leading v is accepted,
// 1.0.0-beta.1 is newer although a prerelease, 0.2.4-rc.1 comes before 0.2.4, and build metadata
// as in 0.2.4+build.7 makes no difference.
TEST_F(UpdaterTest, OffersOnlyNewerVersions) {
  Updater updater = make(signer_.public_key_setting());
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"0.2.5", true}, {"v0.3.0", true}, {"1.0.0-beta.1", true}, {"0.2.4", false},
               {"0.2.4-rc.1", false}, {"0.2.3", false}, {"0.2.4+build.7", false}};
  for (const Case& c : cases) {
    fetcher_.routes[endpoint()] = {200, manifest(c.version, "sig")};
    auto offer = updater.check(std::chrono::milliseconds(15000));
    // An older or equal version is not an error: the check succeeds and holds no offer.
    ASSERT_TRUE(offer) << c.version << ": " << offer.error();
    EXPECT_EQ(offer->has_value(), c.offered) << c.version;
  }
  // Status 204 is the server's way to say there is no update, and reads the same as an offer that
  // is not newer.
  fetcher_.routes[endpoint()] = {204, ""};
  auto none = updater.check(std::chrono::milliseconds(15000));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST_F(UpdaterTest, DescribesAnOfferForThePage) {
  Updater updater = make(signer_.public_key_setting());
  fetcher_.routes[endpoint()] = {200, manifest("0.3.0", "sig")};
  auto offer = updater.check(std::chrono::milliseconds(15000));
  ASSERT_TRUE(offer && *offer);
  Json described = update_descriptor(**offer, 4);
  EXPECT_EQ(described["currentVersion"], "0.2.4");
  EXPECT_EQ(described["version"], "0.3.0");
  EXPECT_EQ(described["body"], "fixes");
  // The page gets the whole manifest as parsed, with fields the descriptor does not lift out, such
  // as pub_date.
  EXPECT_EQ(described["rawJson"], Json::parse(manifest("0.3.0", "sig")));
  EXPECT_EQ(described["rid"], 4);
  std::vector<std::string> keys;
  for (auto& [k, v] : described.items()) keys.push_back(k);
  // The order is checked as well as the names; an object that sorted its keys would put body
  // first.
  EXPECT_EQ(keys, (std::vector<std::string>{"currentVersion", "version", "body", "rawJson", "rid"}));
}

TEST_F(UpdaterTest, RefusesPlainHttpAndBrokenManifests) {
  Updater updater = make(signer_.public_key_setting());
  EXPECT_FALSE(updater.check_url("http://update.example/latest.json", std::chrono::milliseconds(1000)).has_value());
  // Each route breaks one thing: a package address over plain http, text that is not JSON, no
  // entry for this platform, a server error, and a version that cannot be parsed. The address
  // without a route covers a failed connection.
  fetcher_.routes["https://r.example/a"] = {200, manifest("0.3.0", "sig", "http://dl.example/pkg")};
  fetcher_.routes["https://r.example/b"] = {200, "{not json"};
  fetcher_.routes["https://r.example/c"] = {200, R"({"version":"0.3.0","platforms":{"other-arch":{}}})"};
  fetcher_.routes["https://r.example/d"] = {500, ""};
  fetcher_.routes["https://r.example/e"] = {200, R"({"version":"three"})"};
  for (const char* url : {"https://r.example/a", "https://r.example/b", "https://r.example/c", "https://r.example/d",
                          "https://r.example/e", "https://r.example/unreachable"}) {
    EXPECT_FALSE(updater.check_url(url, std::chrono::milliseconds(1000)).has_value()) << url;
  }
  // The plain http address must be turned down before the fetcher is called, not after a failed
  // request.
  EXPECT_EQ(std::count(fetcher_.asked.begin(), fetcher_.asked.end(), "http://update.example/latest.json"), 0);
}

TEST_F(UpdaterTest, DownloadsWithProgressAndVerifiesBeforeAnythingCanBeInstalled) {
  Updater updater = make(signer_.public_key_setting());
  std::string package = "#!/bin/sh\necho new\n";
  PendingUpdate offer;
  offer.version = "0.3.0";
  offer.url = "https://dl.example/pkg";
  offer.signature = signer_.sign_release(package, offer.version);
  // Sent without a length, so Started carries an empty data object instead of a contentLength.
  fetcher_.routes[offer.url] = {200, package, false};
  std::vector<Json> progress;
  auto verified = updater.download(offer, std::chrono::milliseconds(1000), [&](const Json& m) { progress.push_back(m); });
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ((*verified)->bytes(), package);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), Json({{"event", "Started"}, {"data", Json::object()}}));
  EXPECT_EQ(progress.back(), Json({{"event", "Finished"}}));
  uint64_t received = 0;
  // Skips Started at the front and Finished at the back; writing i + 1 < size avoids the unsigned
  // wrap that size - 1 would give on an empty list.
  for (size_t i = 1; i + 1 < progress.size(); ++i) {
    EXPECT_EQ(progress[i]["event"], "Progress");
    received += progress[i]["data"]["chunkLength"].get<uint64_t>();
  }
  EXPECT_EQ(received, package.size());

  // The signature still covers the shorter package. Progress starts before the bytes can be
  // verified, so Started reports the full 27 bytes (19 + 8) although the download is then refused.
  fetcher_.routes[offer.url] = {200, package + "tampered"};
  progress.clear();
  auto refused = updater.download(offer, std::chrono::milliseconds(1000), [&](const Json& m) { progress.push_back(m); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(progress.front()["data"]["contentLength"], package.size() + 8);

  // A valid signature from another key fails too: the package is intact and the version right, but
  // the configured public key does not match.
  testing::Signer other;
  offer.signature = other.sign_release(package, offer.version);
  fetcher_.routes[offer.url] = {200, package};
  EXPECT_FALSE(updater.download(offer, std::chrono::milliseconds(1000), [](const Json&) {}));

  // Without a configured public key nothing is downloaded at all.
  Updater unkeyed = make("");
  // Cleared so that the empty log below speaks for the updater without a key alone.
  fetcher_.asked.clear();
  offer.signature = signer_.sign_release(package, offer.version);
  EXPECT_FALSE(unkeyed.download(offer, std::chrono::milliseconds(1000), [](const Json&) {}));
  EXPECT_TRUE(fetcher_.asked.empty());
}

// The manifest is unsigned; the version it offers must be the one signed
// into the package's trusted comment.
TEST_F(UpdaterTest, RefusesAPackageSignedForAnotherVersion) {
  Updater updater = make(signer_.public_key_setting());
  std::string package = "an older release";
  PendingUpdate offer;
  offer.version = "0.3.0";
  offer.url = "https://dl.example/pkg";
  fetcher_.routes[offer.url] = {200, package};
  for (const std::string& signature :
       {signer_.sign_release(package, "0.2.1"), signer_.sign_release(package, "v0.3.0"),
        signer_.sign_release(package, "0.3.0.1"), signer_.sign(package, true, "timestamp:1\tfile:pkg"),
        signer_.sign(package, true, "version:0.2.1\tfile:version:0.3.0")}) {
    offer.signature = signature;
    auto refused = updater.download(offer, std::chrono::milliseconds(1000), [](const Json&) {});
    ASSERT_FALSE(refused);
    // The message has to mention the version, which shows that the refusal came from that
    // comparison and not from a bad signature.
    EXPECT_NE(refused.error().find("version"), std::string::npos) << refused.error();
  }
  // The version field need not come first, and a space may set it off as well as a tab.
  for (const char* comment : {"timestamp:9\tversion:0.3.0\tfile:pkg", "file:lumivane-0.3.0 version:0.3.0"}) {
    offer.signature = signer_.sign(package, true, comment);
    EXPECT_TRUE(updater.download(offer, std::chrono::milliseconds(1000), [](const Json&) {})) << comment;
  }
}

TEST_F(UpdaterTest, InstallReplacesTheExecutableAtomicallyKeepingItsModeEvenReadOnly) {
  // Mode 0551 has no write bit, so an ordinary user could not write into the old file; the install
  // has to put a new file in its place and carry the mode over.
  InstalledProgram installed(0551);
  const auto& exe = installed.exe;
  Updater updater = make(signer_.public_key_setting());
  // The added text makes the bytes distinct while the program header stays one that the install
  // accepts.
  std::string package = testing::this_machine_program("new program bytes");
  PendingUpdate offer;
  offer.version = "0.3.0";
  offer.url = "https://dl.example/pkg";
  offer.signature = signer_.sign_release(package, offer.version);
  fetcher_.routes[offer.url] = {200, package};
  auto verified = updater.download(offer, std::chrono::milliseconds(1000), [](const Json&) {});
  ASSERT_TRUE(verified);

  ASSERT_TRUE(install_package(**verified, exe));
  EXPECT_EQ(lumivane::testing::read_bytes(exe), package);
  EXPECT_EQ(installed.mode(), 0551u);
  // One entry means the new file took the old name and nothing was left beside it.
  EXPECT_EQ(installed.entries_in_folder(), 1);

  // A failed replace leaves the old file and no temporary behind.
  auto folder_target = installed.dir / "is-a-folder";
  // A folder cannot be replaced by a file, so this install fails at its target although the
  // package is good.
  std::filesystem::create_directory(folder_target);
  EXPECT_FALSE(install_package(**verified, folder_target));
  EXPECT_FALSE(install_package(**verified, installed.dir / "missing"));
  // The two entries are the program and the folder: no temporary remained, and the missing target
  // was not created.
  EXPECT_EQ(installed.entries_in_folder(), 2);
}

// The signature binds bytes and a version, not a platform: a package the
// publisher signed for another system, placed under this platform's entry,
// verifies. It is refused by its signed file name at the download, or by its
// header at the install, and the installed program is left as it was.
TEST_F(UpdaterTest, PackagesForAnotherPlatformAreRefusedAndNothingIsTouched) {
  InstalledProgram installed(0751);
  const auto& exe = installed.exe;
  Updater updater = make(signer_.public_key_setting());
  // Signs the given bytes with a chosen file name and the right version, so that just the name or
  // the header can cause a refusal. The name is a field of its own between tabs and may contain
  // spaces.
  auto download = [&](const std::string& package, std::string_view file) {
    PendingUpdate offer;
    offer.version = "0.3.0";
    offer.url = "https://dl.example/pkg";
    offer.signature = signer_.sign(package, true, "timestamp:1\tfile:" + std::string(file) + "\tversion:0.3.0");
    fetcher_.routes[offer.url] = {200, package};
    return updater.download(offer, std::chrono::milliseconds(1000), [](const Json&) {});
  };
  // Compares bytes, mode and folder contents, since a half done install could spoil one and leave
  // the others.
  auto untouched = [&](const char* what) {
    EXPECT_EQ(lumivane::testing::read_bytes(exe), "old program") << what;
    EXPECT_EQ(installed.mode(), 0751u) << what;
    EXPECT_EQ(installed.entries_in_folder(), 1) << what;
  };

  // The length 8 is given because the literal contains zero bytes; without it the string would end
  // after the third byte.
  const std::string windows_installer = std::string("MZ\x90\0\3\0\0\0", 8) + "This program cannot be run in DOS mode";
  auto by_name = download(windows_installer, "lumivane_0.3.0_x64-setup.exe");
  ASSERT_FALSE(by_name);
  EXPECT_NE(by_name.error().find("another platform"), std::string::npos) << by_name.error();
  // The name is read whole, spaces and all, up to the tab that ends its field.
  const std::string other_arch = update_arch() == std::string_view("aarch64") ? "x86_64" : "aarch64";
  for (const std::string& name : {std::string("Lumivane Setup 0.3.0.exe"), "Lumivane 0.3.0 " + other_arch,
                                  std::string("Lumivane 0.3.0 for macOS")}) {
    // The bytes are a good program for this machine, so the name alone must stop it. An
    // architecture at the end of a spaced name counts, which a reader that stopped at the first
    // space would miss.
    auto refused = download(testing::this_machine_program(), name);
    EXPECT_FALSE(refused) << name;
    if (!refused) {
      EXPECT_EQ(refused.error(), "the update package is signed as " + name + ", a package for another platform");
    }
  }
  // The same spaced form passes when it names this system and architecture.
  EXPECT_TRUE(download(testing::this_machine_program(), "Lumivane 0.3.0 linux " + std::string(update_arch())));

  std::string other_machine = testing::this_machine_program();
  // Offset 18 is the machine field of the ELF header. Changing that alone leaves a well formed
  // program for a different processor.
  testing::set_half(other_machine, 18, testing::another_machine());
  for (const std::string& package : {windows_installer, other_machine}) {
    // Signed under a name that says nothing of a platform: the header decides.
    auto verified = download(package, "lumivane-0.3.0");
    // The download succeeds because signature, version and name give no reason to refuse; the
    // header is examined at the install.
    ASSERT_TRUE(verified) << verified.error();
    auto refused = install_package(**verified, exe);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "cannot replace the program at " + exe.string() + "; it is left as it was");
    // The first two bytes of the package label a failure, "MZ" for the Windows one. The temporary
    // string lives until the call is over.
    untouched(package.substr(0, 2).c_str());
  }

  // The same installed program then accepts a fitting package, which shows that the refusals above
  // did not leave it in a state that blocks updates.
  const std::string right = testing::this_machine_program("the new release");
  auto verified = download(right, "lumivane-0.3.0-linux-" + std::string(update_arch()));
  ASSERT_TRUE(verified) << verified.error();
  ASSERT_TRUE(install_package(**verified, exe));
  EXPECT_EQ(lumivane::testing::read_bytes(exe), right);
}

}  // namespace
}  // namespace lumivane::shell

namespace lumivane::shell {
namespace {

// Goes from a check at a given address to an offer kept in the resource table, then downloads from
// the stored copy to show that it is complete.
TEST_F(UpdaterTest, ReleaseCheckOffersAreStoredForTheDownload) {
  Updater updater = make(signer_.public_key_setting());
  ResourceTable resources;
  ReleaseUpdates updates(updater, resources);
  std::string package = "release package";
  fetcher_.routes["https://rel.example/latest.json"] = {200, manifest("0.9.0", signer_.sign_release(package, "0.9.0"))};
  fetcher_.routes["https://dl.example/pkg"] = {200, package};

  auto offer = updates.check("https://rel.example/latest.json", std::chrono::milliseconds(15000));
  ASSERT_TRUE(offer && *offer) << (offer ? "none" : offer.error());
  EXPECT_EQ((*offer)->version, "0.9.0");
  EXPECT_EQ((*offer)->current_version, "0.2.4");
  // The offer is moved into the table, so from here on it is reached through its id.
  uint32_t rid = updates.store("main", std::move(**offer));
  auto stored = resources.get<PendingUpdate>("main", rid);
  ASSERT_TRUE(stored);
  // An id is bound to the window it was stored for; the same number asked for by another window
  // finds nothing.
  EXPECT_FALSE(resources.get<PendingUpdate>("other", rid));
  // Passing here proves that the address, version and signature all survived being stored.
  EXPECT_TRUE(updater.download(*stored, std::chrono::milliseconds(1000), [](const Json&) {}));

  // The running version itself is on offer now, so the check succeeds without an offer and there
  // is nothing to store.
  fetcher_.routes["https://rel.example/latest.json"] = {200, manifest("0.2.4", "sig")};
  auto none = updates.check("https://rel.example/latest.json", std::chrono::milliseconds(15000));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace lumivane::shell
