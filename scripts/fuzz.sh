#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 30) on its seed
# corpus. Inputs found new go to build-fuzz/corpus/<name>/; a crash, a leak or a hang fails the run and
# leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j "$(nproc)"
mkdir -p build-fuzz/artifacts
for source in fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    corpus="fuzz/corpus/${name#fuzz_}"
    mkdir -p "build-fuzz/corpus/$name" "$corpus"
    echo "== $name: ${seconds} s"
    # A single input may take at most 10 s; the whole run ends after the given time.
    "build-fuzz/$name" -max_total_time="$seconds" -timeout=10 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$name-" "build-fuzz/corpus/$name" "$corpus" </dev/null
done
