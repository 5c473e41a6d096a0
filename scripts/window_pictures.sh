#!/usr/bin/env bash
# Draws every window of the program, as a new user sees it on a 1366 x 768 screen at the design font, from
# the program itself on the offscreen platform with a generated sample index, into data/pictures/, and puts
# the pictures into the manual data/VeK_Indexes_help.htm (each <img data-picture="NAME"> gets the picture
# NAME.png as its source), so that the manual stays one file that needs nothing beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh vek_window_pictures vek_generate vek_xls2csv
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/data/vek_generate --articles 16000 --seed 1 --out "$work/VeK_idx.db" >/dev/null
cp build/src/vek_xls2csv "$work/"
cat > "$work/screen.json" <<'JSON'
{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
JSON
mkdir -p data/pictures
out="$(pwd)/data/pictures"
program="$(pwd)/build/src/vek_window_pictures"
# No settings file: the design font.
(cd "$work" && QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" "$program" "$out")
python3 - data/VeK_Indexes_help.htm data/pictures <<'PY'
import base64, pathlib, re, sys
manual, folder = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
text = manual.read_text(encoding="utf-8")

def embed(m):
    name = m.group(1)
    data = base64.b64encode((folder / (name + ".png")).read_bytes()).decode("ascii")
    return '<img data-picture="%s" src="data:image/png;base64,%s"' % (name, data)

text, count = re.subn(r'<img data-picture="([a-z_]+)" src="[^"]*"', embed, text)
manual.write_text(text, encoding="utf-8")
print("%d pictures in the manual" % count)
PY
ls -l data/pictures
