#!/usr/bin/env bash
# Draws every window of the program, as a new user sees it on a 1366 x 768 screen, into data/pictures/,
# from the program itself on the offscreen platform, with a generated sample index.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh vek_window_pictures vek_generate vek_xls2csv
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/data/vek_generate --articles 16000 --seed 1 --out "$work/VeK_idx.db"
cp build/src/vek_xls2csv "$work/"
cat > "$work/screen.json" <<'JSON'
{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
JSON
mkdir -p data/pictures
out="$(pwd)/data/pictures"
(cd "$work" && QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" \
    "$OLDPWD/build/src/vek_window_pictures" "$out")
ls -l data/pictures
