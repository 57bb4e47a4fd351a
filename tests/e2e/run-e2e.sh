#!/usr/bin/env bash
# run-e2e.sh DRIVER PROGRAM [gtest arguments]: runs the end-to-end driver against the
# program under wine64, then turns the screenshots it saved into PNG files.
set -uo pipefail
driver=$1 program=$2
shift 2
root=$(dirname "$driver")
work="$root/${KOLVANE_E2E_WORK_DIR:-e2e-work}" shots="$root/screenshots"
rm -rf "$work"
mkdir -p "$work" "$shots"
# A folder reached through a link, which a setup must not install into; the driver cannot
# make one itself under Wine.
mkdir -p "$work/link-target"
ln -s "$(realpath "$work")/link-target" "$work/folder-link"
windows_path() { echo "Z:$(realpath "$1" | tr / '\\')"; }
export KOLVANE_PROGRAM=$(windows_path "$program")
export KOLVANE_E2E_WORK=$(windows_path "$work")
export KOLVANE_SCREENSHOTS=$(windows_path "$shots")
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
# The work folder again as drive E:, for programs that must run from another drive (the
# drive itself stands since the fixture's setup).
source "$(dirname "$0")/../wine/env.sh"
ln -sfn "$(realpath "$work")" "$KOLVANE_WINE_ROOT/drives/e"
export KOLVANE_E2E_SECOND_DRIVE=E:
# A folder of the work folder whose full path is some 300 characters, and drive L: for it:
# no program starts from a path that long, so the long-path tests start the uninstaller
# they installed there through the drive.
deep=long-path
while [ $(( ${#KOLVANE_E2E_WORK} + 1 + ${#deep} )) -lt 300 ]; do
    deep="$deep/a folder name of forty characters $(( ${#deep} % 1000 ))"
done
export KOLVANE_E2E_DEEP_FOLDER=$(echo "$deep" | tr / '\\') KOLVANE_E2E_DEEP_DRIVE=L:
ln -sfn "$(realpath "$work")/$deep" "$KOLVANE_WINE_ROOT/drives/l"
output=$(mktemp)
"$(dirname "$0")/../wine/run.sh" "$driver" "$@" | tee "$output"
status=${PIPESTATUS[0]}
# A run in which every test had to skip did not test anything: say so to ctest.
if [ "$status" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$output" && ! grep -q '^\[  PASSED  \] [1-9]' "$output"; then
    status=77
fi
rm -f "$output"
for bitmap in "$shots"/*.bmp; do
    [ -e "$bitmap" ] || continue
    convert "$bitmap" "${bitmap%.bmp}.png" && rm -f "$bitmap"
done
echo "screenshots: $shots"
exit $status
