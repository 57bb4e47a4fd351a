#!/usr/bin/env bash
# upgrade-bench.sh: a later version installed unattended over an earlier one in its folder,
# against the copy limit of the later version's files, in one run: the 2,000 files of 10 KiB
# of the small payload, which the later version replaces, and 200 files more that only the
# earlier version has, which it removes. Also what a setup's look for an earlier installation
# costs before it asks for rights (the script read from the end of the setup, both lists).
set -euo pipefail
cd "$(dirname "$0")/.."
set -- earlier_installation_bench
source bench/bench-wine.sh
cmake --preset compiler >/dev/null
cmake --build --preset compiler -j 2
tool=build/compiler/src/compiler/kolvane-compile
program=build/win64/src/app/kolvane-installer.exe
small=$data/small
bench/bench-files.sh "$small" 2000 $((20 << 20))
leftovers=$data/leftovers  # named apart from the small payload's files
if [ ! -f "$leftovers/old-f199.bin" ]; then
    bench/bench-files.sh "$leftovers" 200 $((2 << 20))
    for file in "$leftovers"/f*.bin; do mv "$file" "$leftovers/old-${file##*/}"; done
fi
out=$data/upgrade
mkdir -p "$out"
VERSION=1.0 project "$small" "$leftovers" >"$out/Bench.txt"
"$tool" "$out/Bench.txt" --stub "$program" --drive Z=/ -o "$out/earlier.exe"
VERSION=2.0 project "$small" >"$out/Bench.txt"
"$tool" "$out/Bench.txt" --stub "$program" --drive Z=/ -o "$out/later.exe"

bench_driver upgrade "$(windows_path "$out/earlier.exe")" "$(windows_path "$out/later.exe")" \
    "$(windows_path "$data")\\work\\upgrade\\" "$(windows_path "$small")\\" "$limit" 5
tests/wine/run.sh build/win64/bench/earlier_installation_bench.exe "$(windows_path "$out/later.exe")" 9
