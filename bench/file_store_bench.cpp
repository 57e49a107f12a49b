// Guarded read + fingerprint of a 2 MB configuration file, beside plain
// SHA-256 of the same bytes in the same run: the read path should cost
// little more than the hash itself.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/file_store.h"
#include "support/sha256.h"

namespace {

namespace fs = std::filesystem;

// Owns a temporary folder with one generated configuration file, and keeps the same bytes in
// memory so that the hash alone can be timed without reading the disk.
struct Fixture {
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "lumivane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    path = folder / "config.toml";
    // The 40 is an upper bound for one line, so the file never passes the limit. A line is 16
    // fixed bytes plus two numbers: for i = 10000 these are "10000" and "79190000", 29 bytes in
    // all.
    for (std::size_t i = 0; bytes.size() + 40 <= lumivane::kConfigFileLimit; ++i) {
      bytes += "key_" + std::to_string(i) + " = \"value " + std::to_string(i * 7919) + "\"\n";
    }
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // first read.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  fs::path path;
  std::string bytes;
};

const Fixture& fixture() {
  // Shared by both benchmarks and created by the first to run. Its destructor removes the folder
  // at program exit.
  static const Fixture instance;
  return instance;
}

void BM_GuardedReadAndFingerprint(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto contents = lumivane::read_config_file(f.path);
    if (!contents || !*contents) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(lumivane::fingerprint_contents(*contents));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_GuardedReadAndFingerprint);

void BM_Sha256SameBytes(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(lumivane::sha256(f.bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_Sha256SameBytes);

}  // namespace
