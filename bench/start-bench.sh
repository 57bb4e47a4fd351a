#!/usr/bin/env bash
# Opens a setup whose package holds 200 files totalling 512 MiB and a setup with no files,
# both compiled by the builder under wine64, in turns in the same run: time until the
# wizard window is shown, and the peak working set of each start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target kolvane-installer start_bench
source bench/bench-files.sh
tests/wine/run.sh build/win64/bench/start_bench.exe "$(windows_path "$files")\\"
