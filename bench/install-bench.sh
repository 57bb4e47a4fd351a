#!/usr/bin/env bash
# Installs a setup of 200 files totalling 512 MiB through the wizard under wine64 (from
# "Install" to the final page) and uninstalls it through its uninstaller (from the
# confirmation's OK to "Uninstall Successful."), in the same run as a plain Win32 program
# that copies the same files into a folder and deletes them again. Also the setup's peak
# working set.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target kolvane-installer bench_driver file_limit
source bench/bench-wine.sh
bench_driver install "$(windows_path "$files")\\" "$limit" "$icon"
