#!/usr/bin/env bash
# corpus-oracle.sh HOST_BUILD_DIR [WORK_DIR]: ChangeIconGroup over every PE file that the
# Wine packages and the mingw-w64 runtime install, each checked by pefile
# (corpus_oracle.py), and a sample of 64-bit programs run under wine64 before and after.
# It takes several minutes, so it is not part of the default test run.
set -euo pipefail
build=$(cd "$1" && pwd)
work=${2:-$build/corpus-oracle}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

packages=$(dpkg-query -W -f '${Package}\n' | grep -E '^(wine|wine64|libwine|fonts-wine)$|mingw-w64')
for package in $packages; do dpkg -L "$package"; done | sort -u | while read -r file; do
    [ -f "$file" ] && [ "$(head -c 2 "$file" | tr -d '\0')" = MZ ] && echo "$file"
done >"$work/files.txt"
echo "$(wc -l <"$work/files.txt") files that start with MZ, from: $(echo $packages)"

export KOLVANE_WINE_ROOT=$work/wine
cleanup() { "$here/../wine/fixture.sh" cleanup; }
trap cleanup EXIT
trap 'exit 1' HUP INT PIPE TERM
"$here/../wine/fixture.sh" setup
source "$here/../wine/env.sh"
/usr/bin/python3 "$here/corpus_oracle.py" "$build/tests/oracle/change-icon" "$work" <"$work/files.txt"
