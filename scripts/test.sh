#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite; then runs it a second time in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer (any report fails), and runs every fuzz target for
# 30 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
cmake --preset sanitize
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
bash scripts/fuzz.sh 30
