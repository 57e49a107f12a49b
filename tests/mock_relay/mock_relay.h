// Starts tests/mock_relay/mock_relay.py for one test and tears it down again.
// Header-only so that any test folder can include it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/json.h"

// POSIX leaves this declaration to the program. The child is started with this environment,
// including the changes made just before the start.
extern char** environ;

namespace lumivane::testing {

// Owns a child process, a temporary folder and, while it lives, the value of
// LUMIVANE_TEST_CA_FILE. Relays that overlap in one process must be destroyed in reverse order of
// construction, as local variables are, or the wrong CA path is put back.
class MockRelay {
 public:
  // Returns once the child has reported its ports, so a test can use the addresses straight away.
  MockRelay() {
    // The test machine's own proxy settings must not reroute loopback requests.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      // These stay unset for the rest of the process; the destructor puts back the CA variable
      // alone.
      unsetenv(name);
    }
    // mkdtemp writes the folder's final name over the X characters, so it needs a string that can
    // be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-relay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    routes_file_ = dir_ / "routes.json";
    // Puts an empty table in place, so the file exists before the child is given its path.
    write_routes();

    int fds[2];
    // With close-on-exec the child keeps neither end of the pipe under its old number. The copy
    // made on descriptor 1 does not carry the flag and stays open as its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const std::string script = std::string(LUMIVANE_SOURCE_DIR) + "/tests/mock_relay/mock_relay.py";
    // Named strings, because argv holds bare pointers into them that must stay valid until the
    // child is started.
    const std::string dir = dir_.string();
    const std::string routes = routes_file_.string();
    std::vector<const char*> argv{"python3", script.c_str(), "--dir", dir.c_str(), "--routes", routes.c_str(),
                                  nullptr};
    int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go before the read below. Otherwise a child that exits
    // without a word would never bring end of file, and the loop would wait for ever.
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start the mock relay");
    }
    // The child's first line is a JSON object with its ports and file paths. It is read byte by
    // byte, stopping at the line break or at end of file.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(fds[0]);
    // Parsing without exceptions turns bad text into a value that is no object, and an empty line
    // is read as null, so both end in the same error below.
    Json ports = Json::parse(line.empty() ? "null" : line, nullptr, false);
    if (!ports.is_object()) throw std::runtime_error("the mock relay did not start");
    http_port_ = ports["http"].get<int>();
    https_port_ = ports["https"].get<int>();
    https2_port_ = ports["https2"].get<int>();
    https3_port_ = ports["https3"].get<int>();
    rogue_port_ = ports["https_rogue"].get<int>();
    wrongname_port_ = ports["https_wrongname"].get<int>();
    ca_file_ = ports["ca"].get<std::string>();
    log_file_ = ports["log"].get<std::string>();
    // Remembered so that the destructor can tell a variable that was set, even to empty text, from
    // one that was not.
    if (const char* before = getenv("LUMIVANE_TEST_CA_FILE")) ca_file_before_ = before;
    setenv("LUMIVANE_TEST_CA_FILE", ca_file_.c_str(), 1);
  }

  ~MockRelay() {
    // The CA goes with the relay; a later test in this process must not be
    // pointed at a file that is gone.
    if (ca_file_before_) {
      setenv("LUMIVANE_TEST_CA_FILE", ca_file_before_->c_str(), 1);
    } else {
      unsetenv("LUMIVANE_TEST_CA_FILE");
    }
    // The guard matters because kill with a pid of -1 would signal every process this user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Collects the ended child, so no zombie stays behind, and makes sure it has stopped writing
      // before its folder is removed.
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Two copies would both kill the child and remove the folder.
  MockRelay(const MockRelay&) = delete;
  MockRelay& operator=(const MockRelay&) = delete;

  // Adds or replaces the answer for one path, or for "<listener>:/path" on one
  // listener ("http", "https", "https2", ...); see mock_relay.py for the spec.
  void route(const std::string& path, Json spec) {
    routes_[path] = std::move(spec);
    // The whole table is written again each time, so routes set earlier stay in force.
    write_routes();
  }

  // The path is appended as it stands and so has to bring its own leading slash.
  std::string http(const std::string& path = "") const { return origin("http", http_port_) + path; }
  std::string https(const std::string& path = "") const { return origin("https", https_port_) + path; }
  // Two more trusted HTTPS listeners, for tests that need distinct origins.
  std::string https2(const std::string& path = "") const { return origin("https", https2_port_) + path; }
  std::string https3(const std::string& path = "") const { return origin("https", https3_port_) + path; }
  // The same listener and port as https(), reached by name instead of by number, which makes it a
  // different origin.
  std::string https_localhost(const std::string& path = "") const {
    return "https://localhost:" + std::to_string(https_port_) + path;
  }
  std::string https_rogue(const std::string& path = "") const { return origin("https", rogue_port_) + path; }
  std::string https_wrongname(const std::string& path = "") const {
    return origin("https", wrongname_port_) + path;
  }
  int http_port() const { return http_port_; }

  // Every request received so far, oldest first.
  std::vector<Json> requests() const {
    // The log is read from its start at each call, so a result is a snapshot. A log that cannot be
    // opened gives an empty list.
    std::vector<Json> out;
    std::ifstream in(log_file_);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(Json::parse(line));
    }
    return out;
  }

  // The requests whose path is `path`.
  std::vector<Json> requests_for(const std::string& path) const {
    std::vector<Json> out;
    for (Json& request : requests()) {
      if (request["path"] == path) out.push_back(std::move(request));
    }
    return out;
  }

  // The value of a request header (first match, any case), or "" when absent.
  static std::string header(const Json& request, const std::string& name) {
    // Headers are kept as a list of name and value pairs, not as an object, so a name may occur
    // more than once.
    for (const Json& pair : request["headers"]) {
      if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return pair[1];
    }
    return "";
  }
  // Tells a header that is absent from one sent with an empty value; header() gives "" for both.
  static bool has_header(const Json& request, const std::string& name) {
    for (const Json& pair : request["headers"]) {
      if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }

 private:
  static std::string origin(const char* scheme, int port) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
  }

  void write_routes() {
    Json routes = Json::object();
    for (const auto& [path, spec] : routes_) routes[path] = spec;
    // Written beside the real file and then renamed over it, so a reader finds either the old
    // table or the new one and never half of one. The inner block closes the stream, and so
    // flushes it, before the rename.
    const auto temporary = routes_file_.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << Json{{"routes", routes}}.dump();
    }
    std::filesystem::rename(temporary, routes_file_);
  }

  std::filesystem::path dir_;
  std::filesystem::path routes_file_;
  std::map<std::string, Json> routes_;
  // Stays -1 until a child is started, which the destructor takes as nothing to stop.
  pid_t pid_ = -1;
  int http_port_ = 0;
  int https_port_ = 0;
  int https2_port_ = 0;
  int https3_port_ = 0;
  int rogue_port_ = 0;
  int wrongname_port_ = 0;
  std::string ca_file_;
  std::optional<std::string> ca_file_before_;
  std::string log_file_;
};

}  // namespace lumivane::testing
