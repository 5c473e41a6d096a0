#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says; lists the files that are
# not (clang-format -i <file> fixes one). The fixture trees of the tests are left as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tools data tests bench fuzz -path tests/fixtures -prune -o -path fuzz/corpus -prune \
    -o \( -name '*.cpp' -o -name '*.h' \) -type f -print | sort)
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2> "$report"; then
    grep -oE "^[^:]+:[0-9]+:[0-9]+: (warning|error)" "$report" | cut -d: -f1 | sort | uniq -c
    echo "clang-format: the files above are not formatted (clang-format -i <file>)" >&2
    exit 1
fi
echo "clang-format: ${#files[@]} files formatted"
