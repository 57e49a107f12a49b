// Runs the headless driver (lumivane-dispatch) once over scripted input lines,
// in a temporary home, and collects its answers by id and its dialogs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "support/json.h"

namespace lumivane::testing {

inline constexpr const char* kDispatch = LUMIVANE_BINARY_DIR "/tools/lumivane-dispatch/lumivane-dispatch";

struct DriverRun {
  std::map<int, Json> answers;
  std::vector<Json> dialogs;
};

inline Json cmd(std::string name, Json args = Json::object()) {
  return Json{{"cmd", std::move(name)}, {"args", std::move(args)}};
}

// A command gets the next id and its effects are awaited before the next line
// is read; other lines (dialog answers) go as they are. The input and output
// files live in `root`; `env` adds to HOME and, unless it sets its own PATH,
// PATH=/usr/bin:/bin.
inline DriverRun run_driver(const std::filesystem::path& root, const std::filesystem::path& home,
                            const std::vector<Json>& lines, std::vector<std::string> env = {}) {
  std::string input;
  int id = 0;
  for (Json line : lines) {
    const bool command = line.contains("cmd");
    if (command) line["id"] = ++id;
    input += line.dump() + "\n";
    if (command) input += "{\"sync\":true}\n";
  }
  write_bytes(root / "in.jsonl", input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (root / "in.jsonl").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (root / "out.jsonl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  env.push_back("HOME=" + home.string());
  const bool own_path = std::any_of(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("PATH="); });
  if (!own_path) env.push_back("PATH=/usr/bin:/bin");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(kDispatch), nullptr};
  pid_t pid = -1;
  DriverRun run;
  const int started = posix_spawn(&pid, kDispatch, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    ADD_FAILURE() << "cannot start the driver";
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream out(read_bytes(root / "out.jsonl"));
  for (std::string line; std::getline(out, line);) {
    Json answer = Json::parse(line);
    if (answer.contains("id")) run.answers[answer["id"].get<int>()] = answer;
    if (answer.contains("dialog")) run.dialogs.push_back(answer["dialog"]);
  }
  return run;
}

// A scratch home for one driver run: the tools' files at their default places.
// A fake `codex` that prints `version` ("codex-cli 0.150.0"), in `root`/bin;
// answers the PATH entry that finds it before the system's folders.
inline std::string fake_codex_on_path(const std::filesystem::path& root, const std::string& version) {
  const std::filesystem::path bin = root / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "codex") << "#!/bin/sh\nprintf '%s\\n' '" << version << "'\n";
  ::chmod((bin / "codex").c_str(), 0755);
  return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

struct DriverHome {
  TempDir temp;
  std::filesystem::path root = std::filesystem::canonical(temp.path());
  std::filesystem::path home = root / "home";
  std::filesystem::path settings = home / ".claude/settings.json";
  std::filesystem::path codex_config = home / ".codex/config.toml";
  DriverHome() { std::filesystem::create_directories(home); }

  DriverRun run_lines(const std::vector<Json>& lines) { return run_driver(root, home, lines); }
};

}  // namespace lumivane::testing
