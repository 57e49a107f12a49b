#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Needs a clang whose C++23 mode reads libstdc++'s <expected> (Debian 12:
# apt-get install clang-19 libclang-rt-19-dev). Not part of the test run:
# the committed seeds are replayed by ctest in every build.
#   scripts/fuzz.sh [seconds per target, default 60] [target name...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
shift || true

clang=""
for candidate in clang++-19 clang++-18 clang++-17 clang++; do
  if command -v "$candidate" >/dev/null 2>&1 &&
     printf '#include <expected>\nstd::expected<int,int> f(){return 1;}\nint main(){return *f()-1;}\n' |
       "$candidate" -std=c++2b -x c++ - -o /dev/null 2>/dev/null; then
    clang="$candidate"
    break
  fi
done
if [ -z "$clang" ]; then
  echo "fuzz.sh: no clang that builds C++23 with <expected> found; skipping" >&2
  exit 0
fi
cc="${clang/clang++/clang}"

cmake -S . -B out/fuzz -G Ninja -DLUMIVANE_TEST_BUILD=ON -DLUMIVANE_BUILD_SHELL=OFF -DLUMIVANE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$clang" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for source in tools/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi
for name in "${targets[@]}"; do
  cmake --build out/fuzz --target "fuzz_$name"
  work="out/fuzz/corpus/$name"
  mkdir -p "$work"
  # New inputs go to the work folder; the committed seeds are only read.
  "out/fuzz/tools/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=8192 \
    -artifact_prefix="out/fuzz/crash-$name-" "$work" "tools/fuzz/corpus/$name"
done
