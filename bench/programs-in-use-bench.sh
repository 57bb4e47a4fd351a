#!/usr/bin/env bash
# What finding the programs that hold an installation's files costs over the 2,000 files of
# the small payload, under wine64 (where the Restart Manager is a stub, so the process
# snapshot is what answers), against one attribute look per file, in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
set -- programs_in_use_bench
source bench/bench-wine.sh
small=$data/small
bench/bench-files.sh "$small" 2000 $((20 << 20))
tests/wine/run.sh build/win64/bench/programs_in_use_bench.exe "$(windows_path "$small")" 9
