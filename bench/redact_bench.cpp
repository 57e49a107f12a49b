// Masked preview of a 2 MB configuration, beside SHA-256 of the same bytes in
// the same run. The document mixes the shapes the masking has to look at:
// keys in every table, secrets by key, by value and in comments, argument
// lists, URLs with passwords and query keys, and one very long comment line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "store/redact.h"
#include "support/sha256.h"

namespace {

const std::string& config_bytes() {
  static const std::string bytes = [] {
    std::string s =
        "# generated\nmodel = \"gpt-5\"\nmodel_provider = \"custom\"\n\n"
        "[model_providers.custom]\nname = \"relay\"\nbase_url = \"https://relay.example/v1\" # here\n"
        "experimental_bearer_token = \"sk-abcdefghijklmnopqrstuvwxyz\" # token = sk-abcdefghijklmnop\n"
        "http_headers = { \"x-openai-actor-authorization\" = \"https://relay.example/v1\" }\n\n"
        "# " + std::string(256 * 1024, 'x') + "\n\n";
    for (int i = 0; s.size() < 2 * 1024 * 1024 - 600; ++i) {
      std::string n = std::to_string(i);
      s += "# server " + n + " api_key: \"abc\", see https://u:p@mirror.example/x?token=t" + n + "\n";
      s += "[mcp_servers.server_" + n + "]\n";
      s += "command = \"npx\"\nargs = [\n  \"-y\", # install\n  \"@example/mcp-" + n + "@1.2.3\",\n"
           "  \"--api-key\", \"k-" + n + "\", \"--mode=fast\",\n]\n";
      s += "env = { API_TOKEN = \"tok-" + n + "\", 'LEVEL' = 'debug', URL = \"https://h.example/?q=" + n + "\" }\n";
      s += "startup_timeout_ms = 20_000\nenabled = true\nratio = 0.75\n";
      s += "[projects.\"/home/user/src/project-" + n + "\"]\ntrust_level = \"trusted\"\n\n";
    }
    return s;
  }();
  return bytes;
}

void BM_Sha256_RedactInput_2MB(benchmark::State& state) {
  const std::string& bytes = config_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(lumivane::sha256(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256_RedactInput_2MB);

void BM_RedactToml_2MB(benchmark::State& state) {
  const std::string& bytes = config_bytes();
  for (auto _ : state) {
    auto masked = lumivane::redact_toml_text(bytes);
    if (!masked) std::abort();
    benchmark::DoNotOptimize(masked->size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RedactToml_2MB)->Unit(benchmark::kMillisecond);

}  // namespace
