#!/usr/bin/env bash
# Installs a setup through the wizard under wine64 (from "Install" to the final page) and
# uninstalls it through its uninstaller (from the confirmation's OK to "Uninstall
# Successful."), in the same run as a plain Win32 program that copies the same files into a
# folder and deletes them again. Also the setup's peak working set. Two payloads, which cost
# in different places: 200 files totalling 512 MiB ("large": the bytes) and 2,000 files of
# 10 KiB ("small": the calls made for each file).
#
# install-bench.sh [EARLIER.exe]: with the program file of an earlier build, that program
# compiles, installs and uninstalls the same way, twice, taking turns with this build on each
# payload, so that a change is measured against the program before it in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
earlier=${1:+$(realpath "$1")}
set --  # bench-wine.sh builds the targets it is given, and a sourced script is given these
source bench/bench-wine.sh
small=$data/small
bench/bench-files.sh "$small" 2000 $((20 << 20))
ours=$KOLVANE_PROGRAM

install() {  # install PROGRAM PAYLOAD_FOLDER
    KOLVANE_PROGRAM=$1 bench_driver install "$(windows_path "$2")\\" "$limit" "$icon"
}

for payload in large small; do
    folder=$files
    [ "$payload" = small ] && folder=$small
    for turn in ${earlier:+1 2}; do
        echo "== $payload payload, earlier build, turn $turn"
        install "$(windows_path "$earlier")" "$folder"
        echo "== $payload payload, this build, turn $turn"
        install "$ours" "$folder"
    done
    if [ -z "$earlier" ]; then
        echo "== $payload payload"
        install "$ours" "$folder"
    fi
done
