// A default web handler of our own: a desktop entry registered for https in
// a scratch XDG tree, whose program writes the address it was given to a
// file. Only the scratch tree's handlers exist for whoever uses it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"

namespace lumivane::testing {

struct FakeBrowser {
  explicit FakeBrowser(const std::filesystem::path& root) : root(root) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "config");
    fs::create_directories(root / "system");
    const fs::path program = root / "browser.sh";
    write_bytes(program, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".tmp'\nmv '" + opened.string() +
                             ".tmp' '" + opened.string() + "'\n");
    ::chmod(program.c_str(), 0755);
    write_bytes(root / "data/applications/lumivane-test-browser.desktop",
                "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + program.string() +
                    " %u\nMimeType=x-scheme-handler/https;\n");
    write_bytes(root / "config/mimeapps.list",
                "[Default Applications]\nx-scheme-handler/https=lumivane-test-browser.desktop\n");
  }

  // The variables that make it the only handler.
  std::vector<std::string> environment() const {
    return {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_DATA_DIRS=" + (root / "system").string(), "XDG_CONFIG_DIRS=" + (root / "system").string()};
  }

  // The address the handler was started with, once it has written it.
  std::string wait_for_address() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(opened); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(opened) ? read_bytes(opened) : "";
  }

  std::filesystem::path root;
  std::filesystem::path opened = root / "opened.txt";
};

}  // namespace lumivane::testing
