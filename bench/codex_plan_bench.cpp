// Planning a configure (read, parse, relay rewrite, speed, render; no
// network, nothing written) on a 2 MB configuration, beside SHA-256 of the
// same bytes in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/codex_plan.h"
#include "config/templates.h"
#include "support/json_reader.h"
#include "support/sha256.h"

namespace {

namespace fs = std::filesystem;

// Just under 2 MB, so that the planned text stays within the file limit.
const std::string& config_bytes() {
  // The text is built once, on the first call, and then shared. Both benchmarks call this before
  // or outside the timed work, so generating it costs the measurements nothing.
  static const std::string bytes = [] {
    std::string s =
        "# generated\nmodel = \"gpt-5\"\nmodel_provider = \"custom\"\n\n"
        "[model_providers.custom]\nname = \"relay\"\nbase_url = \"https://old.example/v1\" # here\n"
        "env_key = \"OLD\"\nhttp_headers = { \"Authorization\" = \"Bearer x\" }\n\n";
    // The size is tested before a whole block is added, so the text ends a little above 2,093,056
    // bytes. The 4096 spare bytes absorb that last block and leave room for what planning adds.
    for (int i = 0; s.size() < 2 * 1024 * 1024 - 4096; ++i) {
      std::string n = std::to_string(i);
      s += "# server " + n + "\n[mcp_servers.server_" + n + "]\n";
      s += "command = \"npx\"\nargs = [\n  \"-y\", # install\n  \"@example/mcp-" + n + "@1.2.3\",\n]\n";
      s += "env = { API_TOKEN = \"tok-" + n + "\", 'LEVEL' = 'debug' }\n";
      s += "[projects.\"/home/user/src/project-" + n + "\"]\ntrust_level = \"trusted\"\n\n";
    }
    return s;
  }();
  return bytes;
}

struct Scratch {
  fs::path root;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "lumivane-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer. From here on `pattern`
    // holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // Resolves symbolic links in the temporary path, so the paths built from `root` are real ones.
    root = fs::canonical(pattern);
    fs::create_directories(root / ".codex");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(root / ".codex/config.toml", std::ios::binary) << config_bytes();
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

lumivane::Json default_template() {
  auto store = lumivane::read_json(lumivane::builtin_template_store_text()).value();
  // Returns a copy, since `store` ends with this function.
  return store["templates"][0];
}

void BM_Sha256_2MB(benchmark::State& state) {
  const std::string& bytes = config_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(lumivane::sha256(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256_2MB);

void BM_PlanConfigure_2MB(benchmark::State& state) {
  Scratch scratch;
  lumivane::CodexState codex{scratch.root / "data", scratch.root / ".codex/config.toml",
                             scratch.root / ".codex/config.toml", {}};
  const lumivane::Connection connection{"https://relay.example/v1", "sk-bench-key-0123456789abcdef", "gpt-5"};
  const lumivane::Json tmpl = default_template();
  for (auto _ : state) {
    auto id = lumivane::plan_codex_config(codex, connection, false, tmpl, lumivane::ModelChannel::api,
                                          lumivane::Speed::fast);
    // A failed plan ends the run, so an early error return can't be timed as a fast plan.
    if (!id) std::abort();
    benchmark::DoNotOptimize(id->size());
  }
  // Counts the input bytes, not the planned text, so the rate can be set directly against
  // BM_Sha256_2MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * config_bytes().size()));
}
BENCHMARK(BM_PlanConfigure_2MB)->Unit(benchmark::kMillisecond);

}  // namespace
