/*
 * Finds installed Codex and Claude Code copies by looking in known places and asking each program
 * for its version. All program runs and environment lookups go through a DetectionHost, so a
 * caller can replace them, for example to make probes stoppable; file tests use the real file
 * system. Codex detection runs in phases that fill two lists: installations, meant for display,
 * and runtimes, the executables that answered, with the command-line tool in front. Most failures
 * merely leave an entry out, and a Store query failure becomes an error only when nothing else was
 * found. Claude Code detection is separate and stops at the first program that answers.
 */
#include "config/runtime_detection.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/versions.h"
#include "platform/hidden_command.h"
#include "support/ascii.h"
#include "support/json_reader.h"
#include "support/sha256.h"

namespace lumivane {
namespace {


using namespace std::chrono_literals;

constexpr auto kProbeLimit = 4000ms;
constexpr auto kPackageQueryLimit = 5000ms;
constexpr auto kProcessQueryLimit = 4000ms;
// Counts running copies that are probed, including those that give no version, and so bounds the
// time spent on probes.
constexpr std::size_t kMaxRunningCopies = 20;

// Lists the current user's Codex and ChatGPT Store packages as one JSON array.
constexpr std::string_view kPackageScript =
    "$ErrorActionPreference='Stop'; [Console]::OutputEncoding=[Text.UTF8Encoding]::new($false); "
    "ConvertTo-Json -InputObject @(Get-AppxPackage -ErrorAction Stop | Where-Object { $_.Name -in "
    "@('OpenAI.Codex','OpenAI.ChatGPT') } | Select-Object PackageFamilyName,InstallLocation,Version,"
    "@{Name='Status';Expression={$_.Status.ToString()}}) -Compress";

// Prints the executable path of every running codex.exe, one per line.
constexpr std::string_view kProcessQuery =
    "Get-CimInstance Win32_Process -Filter \"Name = 'codex.exe'\" | Select-Object -ExpandProperty "
    "ExecutablePath";

constexpr const char* kStoreQueryFailed = "无法检测 Windows 应用安装状态，请重试。";
constexpr const char* kStoreListUnreadable = "无法读取 Windows 应用安装列表，请重试。";
constexpr const char* kStorePackageUnhealthy = "ChatGPT 应用安装状态异常，请检查 Windows 应用设置。";
constexpr const char* kStoreLocationUnreadable = "无法读取 ChatGPT 安装位置。";
constexpr const char* kStoreFamilyUnreadable = "无法读取 ChatGPT 应用标识。";

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// Components for ordering paths: either slash separates.
std::vector<std::string_view> path_components(std::string_view p) {
  // The views point into `p`, so the text must outlive the result. Empty parts and "." are
  // skipped: "a\b//./c" gives a, b, c.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/' || p[i] == '\\') {
      std::string_view part = p.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

// Keeps empty entries: "/a::/b" gives "/a", "" and "/b", and an empty value gives one empty entry.
// absolute_search_entries drops them afterwards.
std::vector<std::string> split_search_path(std::string_view value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || value[i] == ':') {
      entries.emplace_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  return entries;
}

bool is_absolute_text(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::vector<std::string> absolute_search_entries(const DetectionHost& host) {
  std::vector<std::string> out;
  auto path = host.getenv("PATH");
  if (!path) return out;
  for (std::string& entry : split_search_path(*path)) {
    // Relative and empty entries are skipped, since what they name would depend on the current
    // folder.
    if (is_absolute_text(entry)) out.push_back(std::move(entry));
  }
  return out;
}

// npm's global prefix when the user configured one (the environment or
// ~/.npmrc); npm's built-in default lives beside node and is on PATH.
std::optional<std::string> configured_npm_prefix(const DetectionHost& host) {
  for (const char* name : {"NPM_CONFIG_PREFIX", "npm_config_prefix"}) {
    // A relative value is passed over, and the next name or the file is tried instead.
    if (auto v = host.getenv(name); v && is_absolute_text(*v)) return *v;
  }
  auto home = host.getenv("HOME");
  if (!home || !is_absolute_text(*home)) return std::nullopt;
  std::ifstream in(join_path_text(*home, ".npmrc"));
  std::string line;
  while (std::getline(in, line)) {
    // For "prefix = ~/npm" the steps leave "= ~/npm", then "~/npm", and the result is HOME joined
    // with "npm". A key that merely begins with "prefix" fails the "=" test. A line whose value is
    // neither absolute nor under "~/" is skipped and the search goes on, so the first usable line
    // wins.
    std::string_view text = trim_ascii(line);
    if (!text.starts_with("prefix")) continue;
    text = trim_ascii(text.substr(6));
    if (!text.starts_with("=")) continue;
    text = trim_ascii(text.substr(1));
    if (text.starts_with("~/")) return join_path_text(*home, text.substr(2));
    if (is_absolute_text(text)) return std::string(text);
  }
  return std::nullopt;
}

// No version means either that the run failed or that the output was not recognised; callers treat
// both alike.
std::optional<std::string> probe_version(const DetectionHost& host, const std::string& program) {
  auto output = host.run(program, {"--version"}, kProbeLimit);
  if (!output) return std::nullopt;
  return parse_codex_version_output(*output);
}

// Runs a PowerShell command; no PowerShell at all counts as a failed run.
Result<std::string> run_powershell(const DetectionHost& host, std::string_view command,
                                   std::chrono::milliseconds limit) {
  auto powershell = windows_powershell_path(host);
  if (!powershell) return fail(kHiddenCommandFailed);
  return host.run(*powershell, {"-NoProfile", "-NonInteractive", "-Command", std::string(command)}, limit);
}

// `failure` doesn't empty the lists: packages read before the faulty one stay in them, and the
// caller decides whether the failure counts.
struct StoreOutcome {
  std::vector<Installation> desktops;
  std::vector<std::string> runtimes;
  std::optional<std::string> failure;
};

StoreOutcome read_store_packages(const DetectionHost& host) {
  StoreOutcome out;
  auto output = run_powershell(host, kPackageScript, kPackageQueryLimit);
  if (!output) {
    out.failure = kStoreQueryFailed;
    return out;
  }
  // JSON's own white space only: anything else stays for the reader to refuse.
  const std::string_view text = trim_ascii(*output, " \t\n\r");
  auto parsed = read_json(text, JsonReadOptions{.refuse_bom = true, .refuse_duplicate_keys = false});
  if (!parsed || !parsed->is_array()) {
    out.failure = kStoreListUnreadable;
    return out;
  }
  for (const Json& package : *parsed) {
    // The presence test must come before the lookup, because indexing a constant JSON object with
    // a missing key is undefined. The first package that is not "Ok" ends the reading.
    if (!package.is_object() || !package.contains("Status") || package["Status"] != "Ok") {
      out.failure = kStorePackageUnhealthy;
      return out;
    }
    auto location = package.find("InstallLocation");
    if (location == package.end() || !location->is_string() || location->get_ref<const std::string&>().empty()) {
      out.failure = kStoreLocationUnreadable;
      return out;
    }
    auto family = package.find("PackageFamilyName");
    if (family == package.end() || !family->is_string()) {
      out.failure = kStoreFamilyUnreadable;
      return out;
    }
    Installation entry{.id = "desktop:" + family->get<std::string>(), .kind = "desktop", .runtime_version = std::nullopt, .app_version = std::nullopt};
    // A file that exists but gives no version doesn't end the search, so the second place is still
    // tried. The package is listed even if neither answers, then without a runtime version.
    for (const char* relative : {"app/resources/codex.exe", "resources/codex.exe"}) {
      std::string candidate = join_path_text(location->get_ref<const std::string&>(), relative);
      if (!is_regular_file(candidate)) continue;
      if (auto version = probe_version(host, candidate)) {
        entry.runtime_version = *version;
        out.runtimes.push_back(candidate);
        break;
      }
    }
    auto version = package.find("Version");
    // An app version that is not a text or can't be parsed is left out; it doesn't make the
    // package fail.
    if (version != package.end() && version->is_string() && parse_app_version(version->get_ref<const std::string&>())) {
      entry.app_version = version->get<std::string>();
    }
    out.desktops.push_back(std::move(entry));
  }
  return out;
}

// Only ASCII letters are folded, and both slashes count as one character: "C:\Apps\X.exe" equals
// "c:/apps/x.exe". Lengths must match, so a doubled slash makes two paths differ.
bool text_equal_ignoring_case_and_slashes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) {
    if (c == '\\') return '/';
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The runtime copies kept by the desktop apps that are running right now.
std::vector<std::pair<std::string, std::string>> read_running_copies(const DetectionHost& host,
                                                                     const std::string& local_app_data) {
  std::vector<std::string> running;
  // When the query fails, the list stays empty, no copy counts as running, and the result is empty
  // without an error.
  if (auto output = run_powershell(host, kProcessQuery, kProcessQueryLimit)) {
    std::string_view rest = *output;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::string_view line = trim_ascii(rest.substr(0, nl));
      if (!line.empty()) running.emplace_back(line);
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  }
  std::vector<std::string> copies;
  std::error_code ec;
  std::string bin = join_path_text(local_app_data, "OpenAI/Codex/bin");
  std::filesystem::directory_iterator it(bin, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    // The status of the entry itself is read, so a link to a folder is not followed and is
    // skipped.
    auto status = it->symlink_status(entry_ec);
    if (entry_ec || !std::filesystem::is_directory(status)) continue;
    std::string candidate = join_path_text(it->path().string(), "codex.exe");
    if (is_regular_file(candidate)) copies.push_back(std::move(candidate));
  }
  // Directory order is unspecified; sorting fixes which copies fall under the cap and the order of
  // the results. Comparing by components puts "a/b" before "a-b/c", which a plain byte comparison
  // would reverse, since "-" sorts before "/".
  std::sort(copies.begin(), copies.end(), [](const std::string& a, const std::string& b) {
    auto ca = path_components(a), cb = path_components(b);
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
  });
  std::vector<std::pair<std::string, std::string>> found;  // (path, version)
  std::size_t kept = 0;
  for (const std::string& copy : copies) {
    bool is_running = std::any_of(running.begin(), running.end(), [&](const std::string& r) {
      return text_equal_ignoring_case_and_slashes(copy, r);
    });
    if (!is_running) continue;
    // The counter rises before the probe, so twenty running copies are probed and the twenty-first
    // ends the loop, however many of them answered.
    if (kept++ == kMaxRunningCopies) break;
    if (auto version = probe_version(host, copy)) found.emplace_back(copy, *version);
  }
  return found;
}

}  // namespace

// `runtimeVersion` is present in the object even when unknown, then as null, whereas `appVersion`
// is left out when there is none.
Json installation_to_json(const Installation& installation) {
  Json out = Json::object();
  out["id"] = installation.id;
  out["kind"] = installation.kind;
  out["runtimeVersion"] = installation.runtime_version ? Json(*installation.runtime_version) : Json(nullptr);
  if (installation.app_version) out["appVersion"] = *installation.app_version;
  return out;
}

DetectionHost default_detection_host() {
  return DetectionHost{
      .run = [](const std::string& program, const std::vector<std::string>& arguments,
                std::chrono::milliseconds limit) { return run_hidden_command(program, arguments, limit); },
      .getenv = [](std::string_view name) -> std::optional<std::string> {
        // The name is copied into a string because a string_view need not end in a null character.
        // A variable that is set but empty comes back as an empty text, not as absent.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
      },
  };
}

std::optional<std::string> find_on_search_path(const DetectionHost& host, std::string_view name) {
  for (const std::string& entry : absolute_search_entries(host)) {
    std::string candidate = join_path_text(entry, name);
    if (is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Builds the path without checking that the file exists; a wrong path shows up later as a failed
// run.
std::optional<std::string> windows_powershell_path(const DetectionHost& host) {
  auto root = host.getenv("SystemRoot");
  if (!root || !is_absolute_text(*root)) return std::nullopt;
  return join_path_text(*root, "System32/WindowsPowerShell/v1.0/powershell.exe");
}

// Runs the phases in a fixed order, because later ones read what earlier ones stored: the Store
// failure is weighed against the entries found so far, and the running copies are compared with
// the complete desktop list. `result.runtimes` receives only executables that gave a version.
Result<DetectionResult> detect_codex_installations(const DetectionHost& host) {
  DetectionResult result;
  const auto app_data = host.getenv("APPDATA");
  const auto local_app_data = host.getenv("LOCALAPPDATA");

  // Phase 1: places the command-line tool may be, in order.
  std::vector<std::string> cli_candidates;
  const auto entries = absolute_search_entries(host);
  // Direct names from the whole search path come before npm's packages, so an executable in a late
  // entry is still tried ahead of an npm copy whose script stands in an early one. These paths are
  // not tested for existence until phase 3.
  for (const std::string& entry : entries) {
    cli_candidates.push_back(join_path_text(entry, "codex.exe"));
    cli_candidates.push_back(join_path_text(entry, "codex"));
  }
  for (const std::string& entry : entries) {
    if (is_regular_file(join_path_text(entry, "codex.cmd")) || is_regular_file(join_path_text(entry, "codex.ps1"))) {
      for (auto& c : find_npm_codex_executables(entry)) cli_candidates.push_back(std::move(c));
    }
  }
  if (app_data) {
    for (auto& c : find_npm_codex_executables(join_path_text(*app_data, "npm"))) cli_candidates.push_back(std::move(c));
  }
  if (auto prefix = configured_npm_prefix(host)) {
    for (auto& c : find_npm_codex_executables_in_prefix(*prefix)) cli_candidates.push_back(std::move(c));
  }
  if (local_app_data) cli_candidates.push_back(join_path_text(*local_app_data, "Microsoft/WinGet/Links/codex.exe"));

  // Phase 2: desktop apps in the per-user program folder.
  std::vector<Installation> desktops;
  if (local_app_data) {
    for (const std::string name : {"Codex", "ChatGPT"}) {
      std::string folder = join_path_text(*local_app_data, "Programs/" + name);
      if (!is_regular_file(join_path_text(folder, name + ".exe"))) continue;
      std::string runtime = join_path_text(folder, "resources/codex.exe");
      auto version = probe_version(host, runtime);
      // The app is listed even when its runtime gives no version; only an answering runtime joins
      // the runtimes.
      desktops.push_back(Installation{.id = "desktop:" + folder, .kind = "desktop", .runtime_version = version, .app_version = std::nullopt});
      if (version) result.runtimes.push_back(runtime);
    }
  }

  // Phase 3: the first command-line candidate that answers a version.
  std::vector<std::string> taken;
  bool cli_existed = false;
  bool cli_answered = false;
  for (const std::string& candidate : cli_candidates) {
    if (!is_regular_file(candidate)) continue;
    // The same file can be reached through several sources, such as a repeated search path entry.
    // It is recorded before its probe, so a copy that failed is not probed a second time.
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const std::string& t) { return same_path_components(t, candidate); })) {
      continue;
    }
    taken.push_back(candidate);
    cli_existed = true;
    if (auto version = probe_version(host, candidate)) {
      result.installations.push_back(Installation{.id = "cli", .kind = "cli", .runtime_version = version, .app_version = std::nullopt});
      // Phase 2 may already have added desktop runtimes, so the command-line tool is inserted in
      // front. find_login_capable_codex tries them in this order.
      result.runtimes.insert(result.runtimes.begin(), candidate);
      cli_answered = true;
      break;
    }
  }
  // Files were found but none gave a version: a single entry without a version still shows that
  // the tool is there.
  if (!cli_answered && cli_existed) result.installations.push_back(Installation{.id = "cli", .kind = "cli", .runtime_version = std::nullopt, .app_version = std::nullopt});

  // Phase 4: Store packages. Without Windows PowerShell (no SystemRoot) there
  // is no Store to ask, which is not a failure.
  if (host.getenv("SystemRoot")) {
    StoreOutcome store = read_store_packages(host);
    for (auto& d : store.desktops) desktops.push_back(std::move(d));
    for (auto& r : store.runtimes) result.runtimes.push_back(std::move(r));
    // An entry without a version also counts as found and keeps the failure from being returned.
    if (store.failure && result.installations.empty() && desktops.empty()) return fail(*store.failure);
  }

  // Phase 5: the command-line tool first, then the desktop entries.
  for (auto& d : desktops) result.installations.push_back(std::move(d));

  // Phase 6: runtime copies that a running desktop app uses.
  if (local_app_data) {
    auto running = read_running_copies(host, *local_app_data);
    const bool has_desktop = std::any_of(result.installations.begin(), result.installations.end(),
                                         [](const Installation& i) { return i.kind == "desktop"; });
    // Without a desktop entry the running copies are dropped, both as installations and as
    // runtimes.
    if (has_desktop) {
      std::vector<Installation> runtimes;
      for (const auto& [path, version] : running) {
        // The identifier is a hash of the path, so the same path gives the same identifier on each
        // run.
        runtimes.push_back(Installation{.id = "desktop:" + sha256_hex(path), .kind = "desktop", .runtime_version = version, .app_version = std::nullopt});
        result.runtimes.push_back(path);
      }
      // These pointers into `result.installations` hold only until the vector grows, so they must
      // not be used after a push_back.
      std::vector<Installation*> desktop_entries;
      for (auto& i : result.installations) {
        if (i.kind == "desktop") desktop_entries.push_back(&i);
      }
      // One app and one running copy are taken to belong together. If the app has no version, it
      // takes the copy's; with equal versions nothing is added; with 1.2.0 against 1.3.0 the copy
      // becomes an entry of its own. With other counts no pairing is attempted and each copy is
      // listed.
      if (runtimes.size() == 1 && desktop_entries.size() == 1) {
        Installation& d = *desktop_entries.front();
        if (!d.runtime_version) {
          d.runtime_version = runtimes.front().runtime_version;
        } else if (*d.runtime_version != *runtimes.front().runtime_version) {
          result.installations.push_back(std::move(runtimes.front()));
        }
      } else {
        for (auto& r : runtimes) result.installations.push_back(std::move(r));
      }
    }
  }
  return result;
}

std::optional<std::string> parse_claude_code_version_output(std::string_view output) {
  constexpr std::string_view kSuffix = " (Claude Code)";
  // "1.0.3 (Claude Code)" yields "1.0.3". The suffix alone is refused: trimming removes its
  // leading space, leaving 13 characters against the 14 of kSuffix.
  std::string_view text = trim_ascii(output);
  if (text.size() < kSuffix.size() || !text.ends_with(kSuffix)) return std::nullopt;
  std::string_view version = text.substr(0, text.size() - kSuffix.size());
  if (!is_valid_version_text(version)) return std::nullopt;
  return std::string(version);
}

// Each name contributes just its first match on the search path, followed by the places under
// HOME. A candidate that fails or prints something else is passed over, so a broken first match
// doesn't hide a working copy further down the list.
std::optional<Installation> detect_claude_code(const DetectionHost& host) {
  std::vector<std::string> candidates;
  for (const char* name : {"claude.exe", "claude"}) {
    if (auto found = find_on_search_path(host, name)) candidates.push_back(*found);
  }
  if (auto home = host.getenv("HOME"); home && is_absolute_text(*home)) {
    for (const char* name : {".local/bin/claude.exe", ".local/bin/claude"}) {
      std::string candidate = join_path_text(*home, name);
      if (is_regular_file(candidate)) candidates.push_back(std::move(candidate));
    }
  }
  for (const std::string& candidate : candidates) {
    auto output = host.run(candidate, {"--version"}, kProbeLimit);
    if (!output) continue;
    if (auto version = parse_claude_code_version_output(*output)) {
      return Installation{.id = "claude-cli", .kind = "claude", .runtime_version = *version, .app_version = std::nullopt};
    }
  }
  return std::nullopt;
}

// Apart from `installations`, the answer is constant. With no installation the array is empty
// rather than absent. An unknown version becomes an empty text here, not the null that
// installation_to_json writes.
Json claude_code_check_answer(const std::optional<Installation>& installation) {
  Json answer = Json::object();
  answer["installations"] = Json::array();
  if (installation) {
    Json entry = Json::object();
    entry["id"] = installation->id;
    entry["kind"] = installation->kind;
    entry["runtimeVersion"] = installation->runtime_version.value_or("");
    answer["installations"].push_back(std::move(entry));
  }
  answer["selection"] = Json{{"mode", "auto"}};
  answer["template"] = Json{{"id", "claude-builtin"}, {"version", "1.0.0"}, {"digest", "claude-v1"}};
  answer["latestTemplate"] = nullptr;
  answer["templateUpdateAvailable"] = false;
  answer["offline"] = false;
  answer["needsSelection"] = false;
  answer["modelClientVersion"] = "claude";
  return answer;
}

}  // namespace lumivane
