#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's own translation units in the build's
# compile_commands.json, not the ones that moc and the tests' discovery generate; any finding fails.
# Run after scripts/build.sh: scripts/check-tidy.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
root="$(pwd)"
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "^$root/(src|tools|data|tests|bench)/.*\.cpp\$" \
    > "$build/clang-tidy.log" 2>&1 || {
    grep -E "(warning|error):" "$build/clang-tidy.log" | grep -v "warnings generated" | sort -u
    echo "clang-tidy: findings above (the whole output is in $build/clang-tidy.log)" >&2
    exit 1
}
echo "clang-tidy: no findings"
