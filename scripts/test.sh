#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, builds and runs the whole test suite, runs
# clang-tidy over the project's own translation units; then runs the suite a second time in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (any report fails), and runs every fuzz target for 30
# seconds. Any finding of a check fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/check-tidy.sh build
cmake --preset sanitize
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
bash scripts/fuzz.sh 30
