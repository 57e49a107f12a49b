// Parse + render and parse + one edit + render of a 2 MB configuration,
// beside SHA-256 of the same bytes in the same run. Goal: under 10x the hash.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "support/sha256.h"
#include "support/toml/document.h"

namespace {

// A large configuration of the usual shapes: comments, root keys, provider
// and server tables, inline tables, arrays with comments, projects.
const std::string& document_bytes() {
  static const std::string bytes = [] {
    std::string s =
        "# generated\nmodel = \"gpt-5\"\nmodel_provider = \"custom\"\n\n"
        "[model_providers.custom]\nname = \"relay\"\nbase_url = \"https://relay.example/v1\" # here\n"
        "http_headers = { \"x-openai-actor-authorization\" = \"https://relay.example/v1\" }\n\n";
    for (int i = 0; s.size() < 2 * 1024 * 1024 - 400; ++i) {
      std::string n = std::to_string(i);
      s += "# server " + n + "\n[mcp_servers.server_" + n + "]\n";
      s += "command = \"npx\"\nargs = [\n  \"-y\", # install\n  \"@example/mcp-" + n + "@1.2.3\",\n]\n";
      s += "env = { API_TOKEN = \"tok-" + n + "\", 'LEVEL' = 'debug' }\n";
      s += "startup_timeout_ms = 20_000\nenabled = true\nratio = 0.75\n";
      s += "[projects.\"/home/user/src/project-" + n + "\"]\ntrust_level = \"trusted\"\n\n";
    }
    return s;
  }();
  return bytes;
}

void BM_Sha256_2MB(benchmark::State& state) {
  const std::string& bytes = document_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(lumivane::sha256(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Sha256_2MB);

void BM_TomlParseRender_2MB(benchmark::State& state) {
  const std::string& bytes = document_bytes();
  for (auto _ : state) {
    auto doc = lumivane::toml::Document::parse(bytes);
    if (!doc) std::abort();
    benchmark::DoNotOptimize(doc->render().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TomlParseRender_2MB);

void BM_TomlParseEditRender_2MB(benchmark::State& state) {
  const std::string& bytes = document_bytes();
  for (auto _ : state) {
    auto doc = lumivane::toml::Document::parse(bytes);
    if (!doc) std::abort();
    auto edited = doc->set({"model_providers", "custom", "base_url"},
                           lumivane::toml::Scalar::string("https://other.example/v1"));
    if (!edited) std::abort();
    benchmark::DoNotOptimize(doc->render().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TomlParseEditRender_2MB);

// A key appended to an existing table: one line spliced into the text and the index.
void BM_TomlParseAppendRender_2MB(benchmark::State& state) {
  const std::string& bytes = document_bytes();
  for (auto _ : state) {
    auto doc = lumivane::toml::Document::parse(bytes);
    if (!doc) std::abort();
    auto edited = doc->set({"model_providers", "custom", "supports_websockets"}, lumivane::toml::Scalar::boolean(false));
    if (!edited) std::abort();
    benchmark::DoNotOptimize(doc->render().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TomlParseAppendRender_2MB);

}  // namespace
