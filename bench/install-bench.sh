#!/usr/bin/env bash
# Installs a setup of 200 files totalling 512 MiB through the wizard under wine64 (from
# "Install" to the final page) and uninstalls it through its uninstaller (from the
# confirmation's OK to "Uninstall Successful."), in the same run as a plain Win32 program
# that copies the same files into a folder and deletes them again. Also the setup's peak
# working set.
#
# install-bench.sh [EARLIER.exe]: with the program file of an earlier build, that program
# compiles, installs and uninstalls the same way, twice, taking turns with this build, so that
# a change is measured against the program before it in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
earlier=${1:+$(realpath "$1")}
source bench/bench-wine.sh
ours=$KOLVANE_PROGRAM
for turn in ${earlier:+1 2}; do
    echo "== earlier build, turn $turn"
    KOLVANE_PROGRAM=$(windows_path "$earlier") bench_driver install "$(windows_path "$files")\\" "$limit" "$icon"
    echo "== this build, turn $turn"
    KOLVANE_PROGRAM=$ours bench_driver install "$(windows_path "$files")\\" "$limit" "$icon"
done
[ -n "$earlier" ] || bench_driver install "$(windows_path "$files")\\" "$limit" "$icon"
