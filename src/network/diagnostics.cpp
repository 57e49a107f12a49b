/*
 * Runs the PowerShell script compiled into the program and turns its output into a checked JSON
 * report. run_windows_diagnostics takes the steps in order: normalise the address, write the
 * script to a temporary file, locate PowerShell, run it hidden, then pass what it printed to the
 * strict reader. The first step that fails ends the run with an error text, so a later step may
 * rely on the results before it. The temporary file belongs to a local object whose destructor
 * unlinks it.
 */
#include "network/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <system_error>
#include <vector>

#include "rules/base_url.h"
#include "platform/file_ops.h"
#include "platform/hidden_command.h"
#include "platform/system_root.h"
#include "platform/unique_fd.h"
#include "support/build_settings.h"
#include "support/json_reader.h"
#include "support/system_random.h"

namespace lumivane {

extern const unsigned char kDiagnosticsScript[];
extern const std::size_t kDiagnosticsScriptSize;

namespace {

constexpr std::string_view kBaseUrlToken = "@LUMIVANE_DEFAULT_API_BASE_URL@";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The default address sits inside a single-quoted PowerShell string.
constexpr bool fits_single_quotes(std::string_view text) { return text.find('\'') == std::string_view::npos; }
// Stops the build when the configured address holds a quote, which would end the script's string
// early.
static_assert(fits_single_quotes(LUMIVANE_DEFAULT_API_BASE_URL));

// Refuses unknown keys but says nothing of missing ones, so the caller checks the required keys
// itself and an optional key may be absent.
bool has_only_keys(const Json& object, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view allowed : keys) known |= key == allowed;
    if (!known) return false;
  }
  return true;
}

// An object of exactly these string members.
std::optional<Json> read_string_record(const Json& value, std::initializer_list<const char*> keys) {
  // With distinct keys, an equal count plus every key found leaves no room for an extra member:
  // for three keys, an object of four members is refused here.
  if (!value.is_object() || value.size() != keys.size()) return std::nullopt;
  Json record = Json::object();
  for (const char* key : keys) {
    auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    record[key] = *found;
  }
  return record;
}

// The list is taken whole or not at all: one malformed element refuses it, while an empty array
// gives an empty array.
std::optional<Json> read_records(const Json& value, std::initializer_list<const char*> keys) {
  if (!value.is_array()) return std::nullopt;
  Json records = Json::array();
  for (const Json& element : value) {
    auto record = read_string_record(element, keys);
    if (!record) return std::nullopt;
    records.push_back(std::move(*record));
  }
  return records;
}

// The script file of one run; removed when the run ends, however it ends.
class TemporaryScript {
 public:
  // O_EXCL makes the open fail on a name that is already there, a symbolic link included, so an
  // existing file is never written to. Only that clash draws a new random name, up to 16 times;
  // any other error ends the attempt at once.
  static Result<TemporaryScript> create(std::string_view bytes) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return fail(kDiagnosticsPrepareFailed);
    for (int attempt = 0; attempt < 16; ++attempt) {
      std::filesystem::path path = folder / ("lumivane-diagnostics-" + random_alphanumeric(6) + ".ps1");
      UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd) {
        if (errno == EEXIST) continue;
        return fail(kDiagnosticsPrepareFailed);
      }
      // Takes ownership of the path before the first byte is written, so the failure return below
      // also unlinks the half-written file.
      TemporaryScript script(std::move(path));
      // Closing by hand lets a late write error show up. release() gives the descriptor up first,
      // so UniqueFd does not close it a second time; when write_all fails, close is skipped and
      // UniqueFd still does it.
      if (!write_all(fd.get(), bytes) || ::close(fd.release()) != 0) return fail(kDiagnosticsPrepareFailed);
      return script;
    }
    return fail(kDiagnosticsPrepareFailed);
  }

  // The source must end with an empty path, or its destructor would unlink the file that the new
  // object now owns.
  TemporaryScript(TemporaryScript&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryScript& operator=(TemporaryScript&&) = delete;
  ~TemporaryScript() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TemporaryScript(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace

std::string_view embedded_diagnostics_script() {
  return std::string_view(reinterpret_cast<const char*>(kDiagnosticsScript), kDiagnosticsScriptSize);
}

std::string diagnostics_script() {
  std::string script(embedded_diagnostics_script());
  // Any mark is dropped here because run_windows_diagnostics puts one in front itself; the script
  // must not start with two.
  if (script.starts_with(kByteOrderMark)) script.erase(0, kByteOrderMark.size());
  if (const std::size_t at = script.find(kBaseUrlToken); at != std::string::npos) {
    script.replace(at, kBaseUrlToken.size(), LUMIVANE_DEFAULT_API_BASE_URL);
  }
  return script;
}

Result<Json> read_diagnostics_report(std::string_view output) {
  JsonReadOptions options;  // no byte-order mark, no repeated keys
  JsonReadResult parsed = read_json(output, options);
  if (!parsed || !parsed->is_object()) return fail(kDiagnosticsReportUnreadable);
  const Json& value = *parsed;
  // A bare member count would not do at this level, since "configurations" may be left out.
  if (!has_only_keys(value, {"schemaVersion", "hasDotEnvProxy", "checks", "configurations"})) {
    return fail(kDiagnosticsReportUnreadable);
  }
  auto schema = value.find("schemaVersion");
  // Guards the conversion to 32 bits below: 4294967295 is accepted, 4294967296 and -1 are refused.
  if (schema == value.end() || !schema->is_number_integer() || *schema < 0 || *schema > 0xFFFFFFFFu) {
    return fail(kDiagnosticsReportUnreadable);
  }
  auto dot_env = value.find("hasDotEnvProxy");
  if (dot_env == value.end() || !dot_env->is_boolean()) return fail(kDiagnosticsReportUnreadable);
  auto checks_value = value.find("checks");
  if (checks_value == value.end()) return fail(kDiagnosticsReportUnreadable);
  auto checks = read_records(*checks_value, {"name", "status", "detail"});
  if (!checks) return fail(kDiagnosticsReportUnreadable);
  Json configurations = Json::array();
  // Absent means an empty list, but a list that is present and malformed refuses the whole report.
  if (auto given = value.find("configurations"); given != value.end()) {
    auto read = read_records(*given, {"source", "content"});
    if (!read) return fail(kDiagnosticsReportUnreadable);
    configurations = std::move(*read);
  }
  Json report = Json::object();
  report["schemaVersion"] = schema->get<std::uint32_t>();
  report["hasDotEnvProxy"] = *dot_env;
  report["checks"] = std::move(*checks);
  report["configurations"] = std::move(configurations);
  return report;
}

Result<Json> run_windows_diagnostics(const Environment& env, std::string_view base_url,
                                     const std::string& config_path, std::chrono::milliseconds deadline) {
  auto normalized = normalize_api_base_url(base_url);
  if (!normalized) return fail(normalized.error());
  // Windows PowerShell 5.1 reads a script file without a byte-order mark in the system's ANSI code
  // page, which would garble non-ASCII text. `script` must live until the process has ended, since
  // its destructor removes the file.
  auto script = TemporaryScript::create(std::string(kByteOrderMark) + diagnostics_script());
  if (!script) return fail(script.error());
  auto powershell = resolve_system_path(env, kWindowsPowerShellPath);
  if (!powershell) return fail(kDiagnosticsNoSystemRoot);
  HiddenProcess process;
  process.program = powershell->string();
  // PowerShell hands everything after -File and the script path to the script, so its own options
  // have to come first.
  process.arguments = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                       script->path().string(), "-BaseUrl", *normalized, "-ConfigPath", config_path};
  process.limit = deadline;
  process.output_cap = kDiagnosticsOutputCap;
  HiddenOutcome run = run_hidden_process(process);
  switch (run.end) {
    case HiddenEnd::not_started:
      return fail(kDiagnosticsStartFailed);
    case HiddenEnd::timed_out:
      return fail(kDiagnosticsTimedOut);
    case HiddenEnd::output_too_large:
    case HiddenEnd::failed:
    case HiddenEnd::stopped:
      return fail(kDiagnosticsIncomplete);
    case HiddenEnd::exited:
      break;
  }
  // Output is read only after a normal exit with code 0; a partial report from a failed script
  // never reaches the reader.
  if (run.exit_code != 0) return fail(kDiagnosticsIncomplete);
  return read_diagnostics_report(run.output);
}

}  // namespace lumivane
