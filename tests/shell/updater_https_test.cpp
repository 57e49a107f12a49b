// The updater's real client against the loopback HTTPS service: https only,
// redirects followed (release hosts answer downloads with them), certificates
// checked.
#include <gtest/gtest.h>

#include "minisign_signer.h"
#include "mock_relay/mock_relay.h"
#include "shell/updater.h"

namespace lumivane::shell {
namespace {

// Builds a manifest whose single platform entry is keyed by target and architecture joined with a
// hyphen, the key the updater looks up for this machine. The notes are null, which the offer must
// carry through as a null body.
std::string manifest_for(const std::string& version, const std::string& url, const std::string& signature) {
  Json m = {{"version", version}, {"notes", nullptr}};
  m["platforms"][std::string(update_target()) + "-" + std::string(update_arch())] = {{"signature", signature},
                                                                                     {"url", url}};
  return m.dump();
}

// The header pair is spelled with Json::array because a braced list of two-item lists that start
// with a string would become a JSON object, not a list of pairs.
Json redirect_to(const std::string& location) {
  return {{"status", 302}, {"headers", Json::array({Json::array({"Location", location})})}, {"body", ""}};
}

// Both the manifest and the package are reached through a redirect to a different listener, so
// following has to work across origins and for each of the two requests.
TEST(UpdaterOverHttps, FollowsHttpsRedirectsToTheManifestAndThePackage) {
  lumivane::testing::MockRelay relay;
  testing::Signer signer;
  // Sent in pieces of 65536 bytes, 200000 bytes make three full pieces and one of 3392, so the
  // body spans several reads.
  std::string package(200000, 'p');
  relay.route("https:/latest.json", redirect_to(relay.https2("/releases/latest.json")));
  relay.route("https2:/releases/latest.json",
              {{"body", manifest_for("1.0.0", relay.https("/download/pkg"), signer.sign_release(package, "1.0.0"))}});
  relay.route("https:/download/pkg", redirect_to(relay.https3("/objects/pkg")));
  relay.route("https3:/objects/pkg", {{"body", package}, {"chunk_size", 65536}});

  CurlFetcher fetcher;
  Updater updater(UpdaterSettings{{relay.https("/latest.json")}, signer.public_key_setting()}, "0.2.4", fetcher);
  auto offer = updater.check(std::chrono::milliseconds(15000));
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "1.0.0");
  EXPECT_TRUE((*offer)->body.is_null());

  uint64_t total = 0, received = 0;
  // The client may cut the body differently from the server, so the chunk lengths are added up
  // rather than compared one by one.
  auto verified = updater.download(**offer, std::chrono::milliseconds(30000), [&](const Json& m) {
    if (m["event"] == "Started") total = m["data"].value("contentLength", 0);
    if (m["event"] == "Progress") received += m["data"]["chunkLength"].get<uint64_t>();
  });
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ((*verified)->bytes(), package);
  EXPECT_EQ(total, package.size());
  // The sum must equal the announced length, with no byte of the redirect answer counted in.
  EXPECT_EQ(received, package.size());
}

// The manifests behind the bad addresses are well formed and offer a newer version, so a refusal
// can come from the connection alone, not from the content.
TEST(UpdaterOverHttps, RefusesPlainHttpRedirectsAndUntrustedCertificates) {
  lumivane::testing::MockRelay relay;
  testing::Signer signer;
  relay.route("https:/to-http.json", redirect_to(relay.http("/latest.json")));
  relay.route("http:/latest.json", {{"body", manifest_for("1.0.0", relay.https("/pkg"), "sig")}});
  relay.route("https_rogue:/latest.json", {{"body", manifest_for("1.0.0", relay.https("/pkg"), "sig")}});
  relay.route("https_wrongname:/latest.json", {{"body", manifest_for("1.0.0", relay.https("/pkg"), "sig")}});

  CurlFetcher fetcher;
  // No endpoints are configured because check_url is given each address directly.
  Updater updater(UpdaterSettings{{}, signer.public_key_setting()}, "0.2.4", fetcher);
  for (const std::string& url : {relay.https("/to-http.json"), relay.http("/latest.json"),
                                 relay.https_rogue("/latest.json"), relay.https_wrongname("/latest.json")}) {
    EXPECT_FALSE(updater.check_url(url, std::chrono::milliseconds(15000)).has_value()) << url;
  }
  // Nothing reached the plain listener, and no untrusted server got a request.
  for (const Json& request : relay.requests()) {
    // The one request expected in the log is for /to-http.json. The two bad certificates fail in
    // the TLS handshake, before an HTTP request is sent, and an entry without a listener name
    // would fail the comparison as well.
    std::string listener = request.value("listener", "");
    EXPECT_TRUE(listener == "https") << listener;
  }
}

}  // namespace
}  // namespace lumivane::shell
