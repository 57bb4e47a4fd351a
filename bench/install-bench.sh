#!/usr/bin/env bash
# Installs a setup of 200 files totalling 512 MiB through the wizard under wine64 (from
# "Install" to the final page) and uninstalls it through its uninstaller (from the
# confirmation's OK to "Uninstall Successful."), in the same run as a plain Win32 program
# that copies the same files into a folder and deletes them again. Also the setup's peak
# working set.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-wine.sh
bench_driver install "$(windows_path "$files")\\" "$limit" "$icon"
