#!/usr/bin/env bash
# Compiles a project of 200 files totalling 512 MiB through the builder window under
# wine64 and, in the same run, concatenates the same files with a plain Win32 program.
# Also prints the size of the program without a package, for both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-wine.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j 2 --target kolvane-installer
bench_driver compile "$(windows_path "$files")\\" "$limit" "$icon"
echo "program without a package: win32 $(stat -c %s build/win32/src/app/kolvane-installer.exe) bytes," \
     "win64 $(stat -c %s build/win64/src/app/kolvane-installer.exe) bytes"
