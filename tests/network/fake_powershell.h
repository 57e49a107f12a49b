// A Windows PowerShell stand-in under a scratch SystemRoot for the diagnostics
// run: it checks the command line and the script file it was given, records
// any mismatch, then behaves as the test asks (print a canned report, fail,
// flood its output, hang).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "network/diagnostics.h"

namespace lumivane::testing {

class FakePowerShell {
 public:
  enum class Mode { print, print_and_fail, flood, hang };

  FakePowerShell() {
    std::filesystem::create_directories(tmp());
    const auto program = system_root() / "System32/WindowsPowerShell/v1.0/powershell.exe";
    std::filesystem::create_directories(program.parent_path());
    write_bytes(dir_ / "expected-script", "\xEF\xBB\xBF" + diagnostics_script());
    const std::string d = dir_.path().string();
    // $6 is the script: in the temporary folder, named as agreed, private,
    // holding exactly the script with a byte-order mark.
    write_bytes(program,
                "#!/bin/sh\n"
                "d='" + d + "'\n"
                "bad() { echo \"$1\" >> \"$d/mismatch\"; }\n"
                "[ \"$#\" = 10 ] || bad count\n"
                "[ \"$1 $2 $3 $4 $5 $7 $9\" = '-NoProfile -NonInteractive -ExecutionPolicy Bypass -File -BaseUrl "
                "-ConfigPath' ] || bad flags\n"
                "[ \"$8\" = \"$(cat \"$d/expected-base-url\")\" ] || bad base-url\n"
                "[ \"${10}\" = \"$(cat \"$d/expected-config\")\" ] || bad config\n"
                "case \"$6\" in \"$d/tmp/lumivane-diagnostics-\"??????.ps1) ;; *) bad name ;; esac\n"
                "[ \"$(stat -c %a \"$6\")\" = 600 ] || bad mode\n"
                "cmp -s \"$6\" \"$d/expected-script\" || bad content\n"
                "echo \"$6\" > \"$d/script-path\"\n"
                "mode=$(cat \"$d/mode\")\n"
                "case $mode in\n"
                "  print) cat \"$d/output\" ;;\n"
                "  print_and_fail) cat \"$d/output\"; exit 1 ;;\n"
                "  flood) head -c 204800 /dev/zero | tr '\\0' ' '; exec sleep 60 ;;\n"
                "  hang) exec sleep 60 ;;\n"
                "esac\n");
    ::chmod(program.c_str(), 0755);
    expect("https://relay.example/v1", "/cfg/config.toml");
    ::setenv("TMPDIR", tmp().c_str(), 1);
  }
  ~FakePowerShell() { ::unsetenv("TMPDIR"); }

  std::filesystem::path system_root() const { return dir_ / "windows"; }
  std::filesystem::path tmp() const { return dir_ / "tmp"; }

  void expect(const std::string& base_url, const std::string& config_path) {
    write_bytes(dir_ / "expected-base-url", base_url);
    write_bytes(dir_ / "expected-config", config_path);
  }
  void behave(Mode mode, const std::string& output = "") {
    static const char* names[] = {"print", "print_and_fail", "flood", "hang"};
    write_bytes(dir_ / "mode", names[static_cast<int>(mode)]);
    write_bytes(dir_ / "output", output);
  }

  // What the stand-in found wrong with how it was run ("" when nothing).
  std::string mismatches() const { return read_bytes(dir_ / "mismatch"); }
  bool ran() const { return std::filesystem::exists(dir_ / "script-path"); }
  void forget_run() { std::filesystem::remove(dir_ / "script-path"); }
  // Files left in the temporary folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp())) names.push_back(entry.path().filename());
    return names;
  }

 private:
  TempDir dir_;
};

}  // namespace lumivane::testing
