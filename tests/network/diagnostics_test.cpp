// The diagnostics run against a stand-in Windows PowerShell: how it is
// started, how its output is read, and that its script file never outlives it.
#include "network/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "network/fake_powershell.h"

namespace lumivane {
namespace {

using testing::FakePowerShell;
using Mode = FakePowerShell::Mode;

// There is no configurations member here, which is accepted: the record comes back with an empty
// array in its place.
const std::string kReport =
    R"({"schemaVersion":1,"hasDotEnvProxy":true,"checks":[{"name":"WinHTTP","status":"info","detail":"mode=DIRECT; exit=0"}]})";

// Turns a success into "", so a comparison with an expected message fails as an ordinary mismatch
// and error() is not called on a result that holds a value.
std::string error_of(const Result<Json>& result) { return result ? "" : result.error(); }

Environment windows_env(const FakePowerShell& powershell) {
  Environment env;
  env.set("SystemRoot", powershell.system_root().string());
  return env;
}

Result<Json> run(const FakePowerShell& powershell, std::chrono::milliseconds deadline = kDiagnosticsDeadline) {
  return run_windows_diagnostics(windows_env(powershell), " HTTPS://Relay.example/ ", "/cfg/config.toml", deadline);
}

TEST(Diagnostics, RunsTheScriptAndReadsItsReport) {
  FakePowerShell powershell;
  // Blank lines and spaces around the report are not an error, while other text after it is, as
  // the failure table shows.
  powershell.behave(Mode::print, "\r\n  " + kReport + "\r\n\r\n");
  auto report = run(powershell);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(powershell.mismatches(), "");
  EXPECT_EQ(report->dump(), R"({"schemaVersion":1,"hasDotEnvProxy":true,"checks":[{"name":"WinHTTP","status":"info",)"
                            R"("detail":"mode=DIRECT; exit=0"}],"configurations":[]})");
  EXPECT_TRUE(powershell.leftovers().empty());

  // Entries the script adds itself come through, keys in the record's order.
  powershell.behave(Mode::print, R"({"configurations":[{"content":"c","source":"s"}],"checks":[],)"
                                 R"("hasDotEnvProxy":false,"schemaVersion":4294967295})");
  report = run(powershell);
  ASSERT_TRUE(report) << report.error();
  // 4294967295 is 2^32 - 1, the largest version accepted; 4294967296 is refused in the table
  // below.
  EXPECT_EQ(report->dump(), R"({"schemaVersion":4294967295,"hasDotEnvProxy":false,"checks":[],)"
                            R"("configurations":[{"source":"s","content":"c"}]})");
}

TEST(Diagnostics, EveryFailureEndsWithItsMessageAndNoScriptLeft) {
  // Padded with spaces to exactly the cap. The subtraction is unsigned, so the cap must not be
  // smaller than the report. Spaces count towards the cap although the parser ignores them, so one
  // more is enough to fail.
  const std::string padded = kReport + std::string(kDiagnosticsOutputCap - kReport.size(), ' ');
  struct Case {
    const char* what;
    Mode mode;
    std::string output;
    // An empty result stands for success; a failed one carries the exact message to expect.
    Result<void> expected;
  };
  const std::string unreadable = kDiagnosticsReportUnreadable;
  const std::string incomplete = kDiagnosticsIncomplete;
  // Two kinds of failure are kept apart. Too much output or a non-zero exit means the run was
  // incomplete, even when the text is a valid report. Output from a run that ended well but is not
  // exactly the agreed record is unreadable: extra, missing, repeated or wrongly typed members all
  // count, and 1.0 is not taken for 1.
  const Case cases[] = {
      {"exactly the cap", Mode::print, padded, {}},
      {"one byte over the cap", Mode::print, padded + " ", fail(incomplete)},
      {"flood, then hang", Mode::flood, "", fail(incomplete)},
      {"valid report, exit 1", Mode::print_and_fail, kReport, fail(incomplete)},
      {"extra top-level key", Mode::print, R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[],"at":"now"})",
       fail(unreadable)},
      {"byte-order mark", Mode::print, "\xEF\xBB\xBF" + kReport, fail(unreadable)},
      {"text after the report", Mode::print, kReport + "\nOK", fail(unreadable)},
      {"extra check key", Mode::print,
       R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[{"name":"a","status":"ok","detail":"","x":1}]})",
       fail(unreadable)},
      {"check without detail", Mode::print,
       R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[{"name":"a","status":"ok"}]})", fail(unreadable)},
      {"status not a string", Mode::print,
       R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[{"name":"a","status":1,"detail":""}]})", fail(unreadable)},
      {"configurations null", Mode::print,
       R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[],"configurations":null})", fail(unreadable)},
      {"configuration with extra key", Mode::print,
       R"({"schemaVersion":1,"hasDotEnvProxy":false,"checks":[],"configurations":[{"source":"","content":"","k":0}]})",
       fail(unreadable)},
      {"schema version 1.0", Mode::print, R"({"schemaVersion":1.0,"hasDotEnvProxy":false,"checks":[]})", fail(unreadable)},
      {"schema version -1", Mode::print, R"({"schemaVersion":-1,"hasDotEnvProxy":false,"checks":[]})", fail(unreadable)},
      {"schema version 2^32", Mode::print, R"({"schemaVersion":4294967296,"hasDotEnvProxy":false,"checks":[]})",
       fail(unreadable)},
      {"no checks", Mode::print, R"({"schemaVersion":1,"hasDotEnvProxy":false})", fail(unreadable)},
      {"repeated key", Mode::print, R"({"schemaVersion":1,"schemaVersion":1,"hasDotEnvProxy":false,"checks":[]})",
       fail(unreadable)},
      {"nothing printed", Mode::print, "", fail(unreadable)},
  };
  FakePowerShell powershell;
  for (const Case& c : cases) {
    powershell.behave(c.mode, c.output);
    // Removes the marker of the previous case; otherwise ran() would still be true from that one.
    powershell.forget_run();
    // A run that would hang past this deadline was not ended by the cap.
    auto report = run(powershell, std::chrono::seconds(20));
    // Shows that the result came from a real run and not from a refusal before the start.
    EXPECT_TRUE(powershell.ran()) << c.what;
    if (c.expected) {
      EXPECT_TRUE(report) << c.what << ": " << report.error();
    } else {
      EXPECT_EQ(error_of(report), c.expected.error()) << c.what;
    }
    EXPECT_TRUE(powershell.leftovers().empty()) << c.what;
  }
  EXPECT_EQ(powershell.mismatches(), "");
}

TEST(Diagnostics, FailuresBeforeAndAroundTheRun) {
  FakePowerShell powershell;
  powershell.behave(Mode::hang);
  EXPECT_EQ(error_of(run(powershell, std::chrono::milliseconds(300))), kDiagnosticsTimedOut);
  EXPECT_TRUE(powershell.leftovers().empty());

  EXPECT_EQ(error_of(run_windows_diagnostics(Environment(), "https://relay.example", "/c", kDiagnosticsDeadline)),
            kDiagnosticsNoSystemRoot);
  // A relative SystemRoot is treated like a missing one, so no program is looked up under the
  // current folder.
  Environment relative;
  relative.set("SystemRoot", "windows");
  EXPECT_EQ(error_of(run_windows_diagnostics(relative, "https://relay.example", "/c", kDiagnosticsDeadline)),
            kDiagnosticsNoSystemRoot);
  // This folder is absolute and exists but holds no powershell.exe: the check of SystemRoot passes
  // and the start itself fails.
  Environment empty_windows;
  empty_windows.set("SystemRoot", powershell.tmp().string());
  EXPECT_EQ(error_of(run_windows_diagnostics(empty_windows, "https://relay.example", "/c", kDiagnosticsDeadline)),
            kDiagnosticsStartFailed);
  EXPECT_TRUE(powershell.leftovers().empty());

  powershell.forget_run();
  // No scheme, a user name with password, and a scheme other than http or https all get the same
  // message.
  for (const char* address : {"relay.example", "https://user:pw@relay.example", "ftp://relay.example"}) {
    EXPECT_EQ(error_of(run_windows_diagnostics(windows_env(powershell), address, "/c", kDiagnosticsDeadline)),
              "请输入有效的 API 地址。");
  }
  // A plain-http address is passed on; the script reports its probe failed.
  powershell.expect("http://relay.example:8080/v1", "/c");
  powershell.behave(Mode::print, kReport);
  EXPECT_TRUE(run_windows_diagnostics(windows_env(powershell), "http://relay.example:8080", "/c", kDiagnosticsDeadline));
  EXPECT_EQ(powershell.mismatches(), "");

  // A temporary folder that cannot take the script.
  ::chmod(powershell.tmp().c_str(), 0500);
  if (::access(powershell.tmp().c_str(), W_OK) != 0) {  // root writes anyway
    EXPECT_EQ(error_of(run(powershell)), kDiagnosticsPrepareFailed);
  }
  ::chmod(powershell.tmp().c_str(), 0700);
  ::setenv("TMPDIR", (powershell.tmp() / "missing").c_str(), 1);
  EXPECT_EQ(error_of(run(powershell)), kDiagnosticsPrepareFailed);
}

}  // namespace
}  // namespace lumivane
