/*
 * Derives the user's folders from sets of environment variables and checks how Environment stores
 * and reads such variables. Each table row fills a fresh Environment and passes it to four
 * lookups, so rows affect neither each other nor the process. Only the last test changes the
 * process environment, and it removes its variable again.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {
namespace {

// One set of variables and the four folders expected from it; nullopt means that no source gave a
// usable folder.
struct FolderCase {
  std::vector<std::pair<const char*, const char*>> vars;
  std::optional<std::string> profile;
  std::optional<std::string> local;
  std::optional<std::string> roaming;
  std::optional<std::string> data;  // the freedesktop one: never LOCALAPPDATA
};

TEST(KnownFolders, FollowTheWindowsVariablesThenXdgThenHome) {
  // In the fourth row LOCALAPPDATA is "rel", so the local folder comes from XDG_DATA_HOME, while
  // the empty APPDATA leaves the roaming folder to HOME plus .config.
  const FolderCase cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u", "/home/u/.local/share", "/home/u/.config", "/home/u/.local/share"},
      {{{"HOME", "/home/u"}, {"LOCALAPPDATA", "/w/local"}, {"APPDATA", "/w/roaming"}},
       "/home/u", "/w/local", "/w/roaming", "/home/u/.local/share"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_CONFIG_HOME", "/x/config"}},
       "/home/u", "/x/data", "/x/config", "/x/data"},
      // A relative or empty value is not usable; the next source answers.
      {{{"HOME", "/home/u"}, {"LOCALAPPDATA", "rel"}, {"XDG_DATA_HOME", "/x/data"}, {"APPDATA", ""}},
       "/home/u", "/x/data", "/home/u/.config", "/x/data"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "x"}, {"XDG_CONFIG_HOME", ""}},
       "/home/u", "/home/u/.local/share", "/home/u/.config", "/home/u/.local/share"},
      {{{"LOCALAPPDATA", "/w/local"}}, std::nullopt, "/w/local", std::nullopt, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {{{"HOME", ""}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const FolderCase& c : cases) {
    Environment env;
    std::string label;
    for (auto [name, value] : c.vars) {
      env.set(name, value);
      label += std::string(name) + "=" + value + " ";
    }
    // Compared as text because path equality ignores repeated separators, so "/a//b" would pass
    // for "/a/b".
    auto text = [](const std::optional<std::filesystem::path>& p) {
      return p ? std::optional<std::string>(p->string()) : std::nullopt;
    };
    EXPECT_EQ(text(profile_folder(env)), c.profile) << label;
    EXPECT_EQ(text(local_app_data_folder(env)), c.local) << label;
    EXPECT_EQ(text(roaming_app_data_folder(env)), c.roaming) << label;
    EXPECT_EQ(text(user_data_folder(env)), c.data) << label;
  }
}

// Environment keeps "set but empty" apart from "not set": the first answers "", the second
// nullopt. Deciding that an empty value is unusable is left to the folder lookups.
TEST(Environment, AnEmptyValueCountsAsSet) {
  Environment env;
  env.set("CODEX_HOME", "");
  EXPECT_EQ(env.get("CODEX_HOME"), "");
  EXPECT_EQ(env.get("CLAUDE_CONFIG_DIR"), std::nullopt);
  env.unset("CODEX_HOME");
  EXPECT_EQ(env.get("CODEX_HOME"), std::nullopt);
}

TEST(Environment, CurrentReadsTheProcessEnvironment) {
  ::setenv("LUMIVANE_ENV_TEST", "a=b", 1);
  // The value holds an equals sign itself, so an entry has to be split at its first one.
  EXPECT_EQ(Environment::current().get("LUMIVANE_ENV_TEST"), "a=b");
  ::unsetenv("LUMIVANE_ENV_TEST");
  // A new call sees the removal, so current() may not answer from a copy kept since the call
  // above.
  EXPECT_EQ(Environment::current().get("LUMIVANE_ENV_TEST"), std::nullopt);
}

}  // namespace
}  // namespace lumivane
