# Sourced by the whole-run benchmarks under wine64, from the project's root, with the extra
# win64 targets a benchmark needs as arguments: installs what is missing, builds the program,
# bench_driver, file_limit and those targets, and provides the 200 files of 512 MiB in
# build/bench-data/files (made once), a wine prefix of the benchmarks' own with its display,
# and `windows_path` and `bench_driver MODE ARGUMENTS...`.
scripts/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j 2 --target kolvane-installer bench_driver file_limit "$@"
data=$PWD/build/bench-data
files=$data/files
bench/bench-files.sh "$files"

windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
export KOLVANE_WINE_ROOT=$PWD/build/bench-wine
tests/wine/fixture.sh setup >/dev/null
trap 'tests/wine/fixture.sh cleanup' EXIT HUP INT PIPE TERM
mkdir -p "$data/work" "$data/shots"
export KOLVANE_PROGRAM=$(windows_path build/win64/src/app/kolvane-installer.exe)
export KOLVANE_E2E_WORK=$(windows_path "$data/work")
export KOLVANE_SCREENSHOTS=$(windows_path "$data/shots")
limit=$(windows_path build/win64/bench/file_limit.exe)
icon=$(windows_path tests/fixtures/pictures/setup.ico)
bench_driver() { tests/wine/run.sh build/win64/bench/bench_driver.exe "$@"; }
