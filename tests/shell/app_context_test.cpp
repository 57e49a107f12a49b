#include "shell/app_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lumivane::shell {
const AssetTable& fixture_asset_table();
namespace {

TEST(ContentSecurityPolicy, HasTheEightDirectivesWithTheScriptHashInScriptSrc) {
  auto context = generate_app_context(fixture_asset_table());
  ASSERT_TRUE(context);
  std::string_view hash = "'sha256-MV00o00mhmGNZNr3DNngo5FXUdBGaD6tg0pDEbrUPxY='";
  std::vector<std::string_view> hashes{hash};
  EXPECT_EQ(content_security_policy(context->policy, hashes),
            "default-src 'self'; script-src 'self' 'sha256-MV00o00mhmGNZNr3DNngo5FXUdBGaD6tg0pDEbrUPxY='; "
            "style-src 'self'; img-src 'self' data:; connect-src ipc: http://ipc.localhost; "
            "object-src 'none'; base-uri 'none'; form-action 'none'");
  EXPECT_EQ(content_security_policy(context->policy, {}),
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            "connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; form-action 'none'");
}

TEST(ApplicationContext, DescribesTheOneHiddenCentredWindowAndThePackage) {
  auto context = generate_app_context(fixture_asset_table());
  ASSERT_TRUE(context);
  EXPECT_EQ(context->package.product_name, "Lumivane");
  EXPECT_EQ(context->package.version, "0.2.4");
  EXPECT_EQ(context->package.package_name, "lumivane-desktop");
  const WindowSettings& w = context->window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.start_page, "index.html");
  EXPECT_EQ(w.title, "Lumivane");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(600, 570));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(460, 460));
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.centered);
  EXPECT_EQ(context->plugins.dump(),
            R"({"deep-link":{"desktop":{"schemes":["lumivane"]}},"updater":{"endpoints":[")" +
                context->updater.endpoints[0] + R"("],"pubkey":")" + context->updater.pubkey + R"("}})");
  EXPECT_TRUE(context->updater.endpoints[0].ends_with("/updates/v1/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_TRUE(context->updater.endpoints[0].starts_with("https://"));
}

TEST(ApplicationContext, TestBuildsTakeTheUpdateEndpointAndKeyFromTheEnvironment) {
  ::setenv("LUMIVANE_TEST_UPDATE_ENDPOINT", "https://127.0.0.1:9/u/{{current_version}}", 1);
  ::setenv("LUMIVANE_TEST_UPDATE_PUBKEY", "RWTestKey", 1);
  auto context = generate_app_context(fixture_asset_table());
  ::unsetenv("LUMIVANE_TEST_UPDATE_ENDPOINT");
  ::unsetenv("LUMIVANE_TEST_UPDATE_PUBKEY");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->updater.endpoints, std::vector<std::string>{"https://127.0.0.1:9/u/{{current_version}}"});
  EXPECT_EQ(context->updater.pubkey, "RWTestKey");
  EXPECT_EQ(context->plugins["updater"].dump(), R"({"endpoints":["https://127.0.0.1:9/u/{{current_version}}"],"pubkey":"RWTestKey"})");
}

TEST(ApplicationContext, ExpandsTheUpdateEndpointPlaceholders) {
  EXPECT_EQ(expand_update_endpoint("https://u.example/updates/v1/{{target}}/{{arch}}/{{current_version}}", "linux",
                                   "x86_64", "0.2.4"),
            "https://u.example/updates/v1/linux/x86_64/0.2.4");
}

}  // namespace
}  // namespace lumivane::shell
