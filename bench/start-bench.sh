#!/usr/bin/env bash
# A setup whose package holds 200 files totalling 512 MiB against a setup with no files,
# both compiled by the builder under wine64. First both are opened in turns in the same
# run: time until the wizard's first page is shown, and the peak working set of each start.
# Then the package store makes a full pass over the large one (load, and every file
# written out) against plain file operations, with its peak working set.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-wine.sh store_bench
bench_driver start "$(windows_path "$files")\\" "$limit" "$icon"
large=$data/work/start/out/Bench.exe
out=$data/store-out
rm -rf "$out" && mkdir -p "$out"
tests/wine/run.sh build/win64/bench/store_bench.exe "$(windows_path "$large")" \
    "$(windows_path "$files")\\" "$(windows_path "$out")\\"
