#!/usr/bin/env bash
# Installs what is missing, builds, prepares the working folder run/ and starts the program there.
# The program is copied into run/ so that its settings file and the working folder are the same place.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what is started here: the program, the workbook converter it runs and the index generator.
bash scripts/build.sh VeK_Indexes vek_xls2csv vek_generate
mkdir -p run
cp build/src/VeK_Indexes build/src/vek_xls2csv run/
cp data/VeK_Indexes_help.htm run/
if [ ! -e run/VeK_idx.db ]; then
    build/data/vek_generate --articles 16000 --seed 1 --out run/VeK_idx.db
fi
cd run
exec ./VeK_Indexes
