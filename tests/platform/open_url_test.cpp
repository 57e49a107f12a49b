// Web pages open in the default handler found through GIO, else through the
// fallback program, each given the address as its one argument.
#include "platform/open_url.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/fake_browser.h"
#include "common/temp_dir.h"

namespace lumivane {
namespace {

using testing::FakeBrowser;
using testing::TempDir;

class OpenUrl : public ::testing::Test {
 protected:
  // Before the first GLib call of this process.
  void SetUp() override {
    for (const std::string& variable : browser.environment()) ::putenv(::strdup(variable.c_str()));
  }
  TempDir temp;
  FakeBrowser browser{temp.path()};
};

TEST_F(OpenUrl, TheDefaultHandlerGetsTheAddressUntouched) {
  const std::string url = "https://downloads.example/latest/win-x64?a=1&b=$(touch x);'\"";
  // No fallback: GIO alone finds the handler.
  ASSERT_TRUE(open_url(url, (temp / "missing").string()).has_value());
  EXPECT_EQ(browser.wait_for_address(), url);
}

TEST_F(OpenUrl, WithoutAHandlerTheFallbackRunsAndWithoutEitherItFails) {
  // No handler is registered for this scheme.
  const std::string url = "lumivane-none://page";
  const std::string fallback = (temp / "xdg-open").string();
  testing::write_bytes(fallback, "#!/bin/sh\nprintf '%s' \"$1\" > '" + browser.opened.string() + "'\n");
  ::chmod(fallback.c_str(), 0755);
  ASSERT_TRUE(open_url(url, fallback).has_value());
  EXPECT_EQ(browser.wait_for_address(), url);
  EXPECT_FALSE(open_url(url, (temp / "missing").string()).has_value());
}

}  // namespace
}  // namespace lumivane
