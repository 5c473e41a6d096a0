#!/usr/bin/env bash
# Configures the build in build/ and builds the targets named (for example VeK_Indexes), or everything
# (program, converter, generator, tests, benchmarks) when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$#" -gt 0 ]; then
    cmake --build build -j "$(nproc)" --target "$@"
else
    cmake --build build -j "$(nproc)"
fi
