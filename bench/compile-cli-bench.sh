#!/usr/bin/env bash
# Compiles a project of 200 files totalling 512 MiB with kolvane-compile and, in the same
# run, concatenates the same files with cat and packs them with makensis (no compression).
# Prints the times and the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)" --target kolvane-installer
cmake --preset compiler >/dev/null
cmake --build --preset compiler -j "$(nproc)"
tool=$PWD/build/compiler/src/compiler/kolvane-compile
program=$PWD/build/win32/src/app/kolvane-installer.exe

data=$PWD/build/bench-data
files=$data/files
bench/bench-files.sh "$files"
work=$data/cli
rm -rf "$work" && mkdir -p "$work"
cp tests/fixtures/pictures/setup.ico "$work/"

names=()
for file in "$files"/*.bin; do names+=("$(basename "$file")"); done
{
    printf 'Project=Bench\r\nFolder=.\r\nProduct=Bench\r\nVersion=1\r\nManuf=M\r\nCountFiles=%d\r\n' "${#names[@]}"
    for name in "${names[@]}"; do printf '..\\files\\%s\r\n' "$name"; done
    printf 'ShortCut=\r\nstart=1\r\ndesktop=1\r\nstartup=0\r\nIcon=setup.ico\r\nImageSetup=\r\nImageSmall=\r\n'
    printf 'License=\r\nDestination=C:\\Bench\\\r\nSize=512 MB\r\nGUID={00000000-0000-0000-0000-000000000B0B}\r\nFormat=\r\n'
} >"$work/Bench.txt"
{
    echo 'Unicode true'
    echo 'SetCompress off'
    echo "OutFile \"$work/nsis.exe\""
    echo 'InstallDir "$PROGRAMFILES\Bench"'
    echo 'Section'
    echo '  SetOutPath $INSTDIR'
    for name in "${names[@]}"; do echo "  File \"$files/$name\""; done
    echo 'SectionEnd'
} >"$work/bench.nsi"

seconds() {  # seconds COMMAND...: its wall time, with nothing left to write back before it
    local start end
    sync
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
best() { printf '%s\n' "$@" | sort -g | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Five rounds, each of the three in turn, each writing a new file; the best time of each
# counts, as this machine is shared and noisy.
cat "$files"/*.bin >/dev/null  # into the page cache
cat_times=() tool_times=() nsis_times=()
for round in 1 2 3 4 5; do
    rm -f "$work/cat.out" "$work/setup.exe" "$work/nsis.exe"
    cat_times+=("$(seconds sh -c 'cat "$0"/*.bin >"$1"' "$files" "$work/cat.out")")
    tool_times+=("$(seconds "$tool" "$work/Bench.txt" --stub "$program" -o "$work/setup.exe")")
    nsis_times+=("$(seconds makensis -V1 "$work/bench.nsi")")
    echo "round $round: cat ${cat_times[-1]} s, kolvane-compile ${tool_times[-1]} s, makensis ${nsis_times[-1]} s"
done
cat_time=$(best "${cat_times[@]}") tool_time=$(best "${tool_times[@]}") nsis_time=$(best "${nsis_times[@]}")

echo "cat:             ${cat_time} s  $(stat -c %s "$work/cat.out") bytes"
echo "kolvane-compile: ${tool_time} s  $(stat -c %s "$work/setup.exe") bytes"
echo "makensis:        ${nsis_time} s  $(stat -c %s "$work/nsis.exe") bytes"
echo "kolvane-compile / cat:      $(ratio "$tool_time" "$cat_time")  (target: 1.2 at most)"
echo "kolvane-compile / makensis: $(ratio "$tool_time" "$nsis_time")  (target: below 1)"
rm -f "$work/cat.out" "$work/setup.exe" "$work/nsis.exe"
