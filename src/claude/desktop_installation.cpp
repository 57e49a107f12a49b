/*
 * Decides whether the Claude desktop app is installed and whether the Claude Code runtime it hosts
 * is missing. detect_claude_desktop tries program folders, then PATH, and starts PowerShell only
 * when both find nothing. For an installed app it looks for a runtime on disk and reads the logs
 * only when there is none, so a runtime that is present outweighs an old error line. Environment,
 * process start and clock come through DesktopDetectionHost, while file checks go straight to the
 * file system. Unreadable folders and logs count as no evidence; a failed Store query is the one
 * error returned.
 */
#include "claude/desktop_installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/hidden_command.h"
#include "platform/unique_fd.h"
#include "support/ascii.h"

namespace lumivane {

// The stop preference turns cmdlet errors into exceptions, so they reach the catch and exit 1
// instead of passing for 'missing'. A package counts only when its status is Ok and a program
// named in its manifest exists on disk; a registration whose files are gone does not count.
// store_package_installed compares the two output words exactly, so change both together.
const std::string_view kDesktopPackageScript = R"(
$ErrorActionPreference = 'Stop'
try {
  foreach ($package in @(Get-AppxPackage -Name '*Claude*')) {
    if ($package.Status -ne 'Ok' -or -not $package.InstallLocation) { continue }
    $manifest = Get-AppxPackageManifest -Package $package.PackageFullName
    foreach ($entry in @($manifest.Package.Applications.Application)) {
      if (-not $entry.Executable) { continue }
      $image = Join-Path $package.InstallLocation $entry.Executable
      if (Test-Path -LiteralPath $image -PathType Leaf) {
        Write-Output 'installed'
        exit 0
      }
    }
  }
  Write-Output 'missing'
} catch {
  exit 1
}
)";

namespace {

namespace fs = std::filesystem;

// Both spellings are tried because a case-sensitive file system tells them apart.
constexpr std::array<std::string_view, 2> kAppExecutables = {"Claude.exe", "claude.exe"};
constexpr std::string_view kRuntimeExecutable = "claude.exe";
// Linux builds of the app install this launcher.
constexpr std::string_view kLinuxLauncher = "claude-desktop";
constexpr std::string_view kStorePackageCache = "Packages/Claude_pzs8sxrjxfjjc/LocalCache";
// Seven days: 7 * 24 * 3600 = 604,800.
constexpr std::time_t kLogWindowSeconds = 604'800;

struct Marker {
  std::string_view text;
  LogVerdict verdict;
};
// Matched with case, in this order; the first text found in a line gives its verdict. The fine
// texts are needed too: they end the backward scan, so a later success hides an earlier failure.
constexpr std::array<Marker, 5> kMarkers = {{
    {"[CCD] Bundle verified", LogVerdict::fine},
    {"[CCD] Falling back to installed version", LogVerdict::fine},
    {"Host Claude Code binary not available", LogVerdict::missing},
    {"Couldn't download Claude Code", LogVerdict::missing},
    {"Couldn't install Claude Code", LogVerdict::missing},
}};

bool exists_following_links(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

bool holds_app_executable(const fs::path& folder) {
  for (std::string_view name : kAppExecutables) {
    if (exists_following_links(folder / name)) return true;
  }
  return false;
}

// The folder holds the app, or one of its "app-<version>" folders does.
bool candidate_holds_app(const fs::path& folder) {
  if (holds_app_executable(folder)) return true;
  std::error_code error;
  // The error_code form reports a missing or unreadable folder without throwing. A failed
  // increment turns the iterator into the end, so it also just ends the loop and the folder counts
  // as not holding the app.
  fs::directory_iterator listing(folder, error);
  if (error) return false;
  for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().starts_with("app-") && holds_app_executable(it->path())) return true;
  }
  return false;
}

std::optional<fs::path> variable_path(const DesktopDetectionHost& host, std::string_view name) {
  auto value = host.getenv(name);
  // An empty variable counts as unset; joined as it is, it would give a relative path such as
  // "Claude", looked up in the working directory.
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

std::vector<fs::path> install_candidates(const DesktopDetectionHost& host) {
  std::vector<fs::path> candidates;
  if (auto local = variable_path(host, "LOCALAPPDATA")) {
    candidates.push_back(*local / "AnthropicClaude");
    candidates.push_back(*local / "Claude");
    candidates.push_back(*local / "Programs/Claude");
  }
  // ProgramW6432 names the 64-bit program folder even for a 32-bit process. Two variables may name
  // the same folder, which only repeats a check.
  for (std::string_view name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
    if (auto folder = variable_path(host, name)) candidates.push_back(*folder / "Claude");
  }
  return candidates;
}

bool linux_launcher_on_path(const DesktopDetectionHost& host) {
  auto path = host.getenv("PATH");
  if (!path) return false;
  std::string_view rest = *path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // Empty and relative entries are skipped, so the answer does not depend on the working
    // directory: of "/usr/bin::bin" only "/usr/bin" is probed.
    if (!entry.empty() && entry.front() == '/') {
      const fs::path program = fs::path(entry) / kLinuxLauncher;
      struct stat status {};
      // A directory can pass the X_OK test as well, hence the regular file test before it.
      if (::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(program.c_str(), X_OK) == 0) {
        return true;
      }
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The Store package check; without SystemRoot there is no Store to ask.
Result<std::optional<bool>> store_package_installed(const DesktopDetectionHost& host) {
  auto root = variable_path(host, "SystemRoot");
  // No value means there was nothing to ask, which the caller takes as not installed; an error
  // means the question stayed open.
  if (!root) return std::optional<bool>();
  const std::string powershell = (*root / "System32/WindowsPowerShell/v1.0/powershell.exe").string();
  auto output = host.run(powershell, {"-NoProfile", "-NonInteractive", "-Command", std::string(kDesktopPackageScript)},
                         kDesktopPackageQueryLimit);
  if (!output) return fail(std::string(kDesktopDetectionFailedMessage));
  // Write-Output ends its text with a line break, so the words match only after trimming. Other
  // output is an error, not a "missing".
  const std::string_view text = trim_ascii(*output);
  if (text == "installed") return std::optional<bool>(true);
  if (text == "missing") return std::optional<bool>(false);
  return fail(std::string(kDesktopDetectionFailedMessage));
}

// The app's "Claude-3p" folders: in the local application data folder (on
// Linux without LOCALAPPDATA, the configuration folder that also holds the
// app's data), then the Store edition's two.
std::vector<fs::path> third_party_folders(const DesktopDetectionHost& host) {
  // A relative XDG_CONFIG_HOME falls through to HOME. With no usable variable the list stays
  // empty, so neither a runtime nor a log is found and runtime_missing stays false.
  std::vector<fs::path> folders;
  if (auto local = variable_path(host, "LOCALAPPDATA")) {
    folders.push_back(*local / "Claude-3p");
    folders.push_back(*local / kStorePackageCache / "Local/Claude-3p");
    folders.push_back(*local / kStorePackageCache / "Roaming/Claude-3p");
  } else if (auto config = host.getenv("XDG_CONFIG_HOME"); config && config->starts_with('/')) {
    folders.push_back(fs::path(*config) / "Claude-3p");
  } else if (auto home = host.getenv("HOME"); home && home->starts_with('/')) {
    folders.push_back(fs::path(*home) / ".config/Claude-3p");
  }
  return folders;
}

// A real directory, judged without following links.
bool is_plain_directory(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool holds_usable_runtime(const fs::path& folder) {
  const fs::path runtime = folder / kRuntimeExecutable;
  struct stat followed {};
  struct stat own {};
  // stat gives the size and type, lstat shows whether the name itself is a link. An empty file or
  // a link does not count as a runtime.
  return ::stat(runtime.c_str(), &followed) == 0 && !S_ISDIR(followed.st_mode) &&
         ::lstat(runtime.c_str(), &own) == 0 && !S_ISLNK(own.st_mode) && followed.st_size > 0;
}

// One or two folder levels below "claude-code", never deeper, never
// through a link.
bool probe_hosted_runtime_dir(const fs::path& entry) {
  // For an entry X of "claude-code" this accepts X/claude.exe and X/Y/claude.exe. A claude.exe
  // lying directly in "claude-code" is no directory and is refused here.
  if (!is_plain_directory(entry)) return false;
  if (holds_usable_runtime(entry)) return true;
  std::error_code error;
  fs::directory_iterator listing(entry, error);
  if (error) return false;
  for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
    if (is_plain_directory(it->path()) && holds_usable_runtime(it->path())) return true;
  }
  return false;
}

bool hosted_runtime_present(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::error_code error;
    fs::directory_iterator listing(folder / "claude-code", error);
    if (error) continue;
    for (auto it = listing; it != fs::directory_iterator(); it.increment(error)) {
      if (probe_hosted_runtime_dir(it->path())) return true;
    }
  }
  return false;
}

// The last 256 KiB of a log; none when it cannot be opened or read.
std::optional<std::string> read_log_tail(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe that has this name; fstat on the open
  // descriptor then refuses what is not a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // A log of 300,000 bytes is read from offset 37,856, so the first line of the tail may be cut; a
  // shorter log is read from 0.
  const off_t start = status.st_size > static_cast<off_t>(kDesktopLogTailBytes)
                          ? status.st_size - static_cast<off_t>(kDesktopLogTailBytes)
                          : 0;
  if (::lseek(fd.get(), start, SEEK_SET) < 0) return std::nullopt;
  std::string text(kDesktopLogTailBytes, '\0');
  std::size_t filled = 0;
  // One read may return less than asked for, so it repeats until the buffer is full or the file
  // ends. The resize below then drops the unused zero bytes.
  while (filled < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return text;
}

// Each log is judged on its own: one that says missing is enough, even when another folder's log
// says fine.
bool logs_say_missing(const std::vector<fs::path>& folders, std::time_t cutoff) {
  for (const fs::path& folder : folders) {
    auto text = read_log_tail(folder / "logs/main.log");
    if (text && scan_desktop_log(*text, cutoff) == LogVerdict::missing) return true;
  }
  return false;
}

int two_digits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// "YYYY-MM-DD HH:MM:SS" as local time; none when the text is not exactly a
// valid date and time of that form.
std::optional<std::time_t> parse_local_time(std::string_view text) {
  // The text must have at least 19 bytes, which scan_desktop_log checks first; the loop indexes
  // without a test. Bytes after the 19th are ignored.
  static constexpr std::string_view kShape = "0000-00-00 00:00:00";
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = is_ascii_digit(text[i]);
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  std::tm fields{};
  // tm counts years from 1900 and months from 0: "2025-03-09" gives 20 * 100 + 25 - 1900 = 125 and
  // month 2.
  fields.tm_year = two_digits(text, 0) * 100 + two_digits(text, 2) - 1900;
  fields.tm_mon = two_digits(text, 5) - 1;
  fields.tm_mday = two_digits(text, 8);
  fields.tm_hour = two_digits(text, 11);
  fields.tm_min = two_digits(text, 14);
  fields.tm_sec = two_digits(text, 17);
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  // mktime rewrites its argument, so the fields as read are kept for the comparison after it. That
  // comparison also catches days above 31, which have no test of their own here.
  const std::tm asked = fields;
  if (asked.tm_mon < 0 || asked.tm_mon > 11 || asked.tm_mday < 1 || asked.tm_hour > 23 || asked.tm_min > 59 ||
      asked.tm_sec > 59) {
    return std::nullopt;
  }
  const std::time_t when = std::mktime(&fields);
  // mktime carries 31 April into May: such a date does not exist.
  if (when == static_cast<std::time_t>(-1) || fields.tm_mday != asked.tm_mday || fields.tm_mon != asked.tm_mon) {
    return std::nullopt;
  }
  return when;
}

}  // namespace

// Walks the lines from the last to the first, with `end` just behind the current line. For "a\nb"
// the first pass has end 3 and reads "b", the second has end 1 and reads "a". Lines that are
// undated, too old or without a marker are passed over, and the scan goes on to the top.
LogVerdict scan_desktop_log(std::string_view text, std::time_t cutoff) {
  std::size_t end = text.size();
  while (true) {
    // At end 0, end - 1 would wrap to the largest index and rfind would search the whole text
    // again, looping forever on a text that starts with a line feed.
    const std::size_t newline = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so at index 19 it would mean that
    // the first 19 bytes stop inside one.
    const bool boundary = line.size() == 19 || (line.size() > 19 && (static_cast<unsigned char>(line[19]) & 0xC0) != 0x80);
    if (line.size() >= 19 && boundary) {
      auto when = parse_local_time(line);
      if (when && *when >= cutoff) {
        for (const Marker& marker : kMarkers) {
          if (line.find(marker.text) != std::string_view::npos) return marker.verdict;
        }
      }
    }
    if (newline == std::string_view::npos) return LogVerdict::none;
    end = newline;
  }
}

DesktopDetectionHost default_desktop_detection_host() {
  return {
      [](std::string_view name) -> std::optional<std::string> {
        // A string_view need not end in a zero byte, which std::getenv requires, so the name is
        // copied first.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      &run_hidden_command,
      [] { return std::time(nullptr); },
  };
}

Result<DesktopInstallation> detect_claude_desktop(const DesktopDetectionHost& host) {
  DesktopInstallation found;
  for (const fs::path& candidate : install_candidates(host)) {
    if (candidate_holds_app(candidate)) {
      found.installed = true;
      break;
    }
  }
  if (!found.installed) found.installed = linux_launcher_on_path(host);
  if (!found.installed) {
    auto store = store_package_installed(host);
    if (!store) return fail(store.error());
    if (!store->value_or(false)) return found;
    found.installed = true;
  }
  const std::vector<fs::path> folders = third_party_folders(host);
  if (hosted_runtime_present(folders)) return found;
  found.runtime_missing = logs_say_missing(folders, host.now() - kLogWindowSeconds);
  return found;
}

Json desktop_installation_to_json(const DesktopInstallation& installation, std::string_view platform) {
  Json answer = Json::object();
  answer["installed"] = installation.installed;
  answer["platform"] = std::string(platform);
  // Keeps the pair consistent for a hand-filled struct too: an app that is not installed never
  // reports a missing runtime.
  answer["runtimeMissing"] = installation.installed && installation.runtime_missing;
  return answer;
}

}  // namespace lumivane
