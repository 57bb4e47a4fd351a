#!/usr/bin/env bash
# Gives copies of both delivered program files a package behind them and a new main icon,
# then checks the result with pefile and wrestool, and starts the 64-bit copy under wine.
# It also changes a small unstripped 64-bit console program whose .rdata lies behind its
# resources in the file: same output under wine64, same section names and symbols.
# Usage: icon-oracle.sh CHANGE_ICON_TOOL WIN32_EXE WIN64_EXE HELLO_EXE WORK_DIR
set -euo pipefail
tool=$1 win32=$2 win64=$3 hello=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"

/usr/bin/python3 "$here/icon_oracle.py" make-files "$work"
for bits in 32 64; do
    src=$win32; [ "$bits" = 64 ] && src=$win64
    exe="$work/setup$bits.exe"
    cat "$src" "$work/package.bin" > "$exe"
    cp "$exe" "$work/unchanged$bits.exe"
    "$tool" "$exe" MAINICON "$work/new.ico"
    /usr/bin/python3 "$here/icon_oracle.py" check "$exe" "$work/unchanged$bits.exe" \
        "$work/package.bin" "$work/new.ico"
    "$here/wrestool-icon-matches.sh" "$exe" "$work/new.ico" "$work/extracted$bits.ico"
    echo "win$bits: checksum, resources, package and extracted icon as expected"
done

# .rdata behind .rsrc in the file, its address below: its bytes must move by file position.
/usr/bin/python3 "$here/icon_oracle.py" rdata-behind "$hello" "$work/hello.exe"
cp "$work/hello.exe" "$work/hello-unchanged.exe"
"$here/../wine/run.sh" "$work/hello.exe" > "$work/hello-before.txt"
grep -q "read-only data intact" "$work/hello-before.txt"
grep -q "string resource intact" "$work/hello-before.txt"
"$tool" "$work/hello.exe" MAINICON "$work/new.ico"
if ! "$here/../wine/run.sh" "$work/hello.exe" > "$work/hello-after.txt" ||
    ! cmp "$work/hello-before.txt" "$work/hello-after.txt"; then
    echo "the changed program does not run as before under wine64" >&2
    exit 1
fi
/usr/bin/python3 "$here/icon_oracle.py" kept "$work/hello-unchanged.exe" "$work/hello.exe"
# Section names (long ones from the string table) and symbols as objdump reads them.
for exe in hello-unchanged hello; do
    objdump -h "$work/$exe.exe" | awk '/^ *[0-9]+ /{print $2}' > "$work/$exe.names"
    objdump -t "$work/$exe.exe" | grep -o '[^ ]*$' > "$work/$exe.symbols"
done
cmp "$work/hello-unchanged.names" "$work/hello.names"
cmp "$work/hello-unchanged.symbols" "$work/hello.symbols"
grep -qx '.debug_info' "$work/hello.names"
grep -qx 'main' "$work/hello.symbols"
echo "64-bit program with .rdata behind .rsrc: same output under wine64, same names and symbols"

# The 64-bit copy must still start: a broken image fails at once, a sound one keeps its
# window open until we stop it.
exe="$work/setup64.exe"
cp "$exe" "$work/before.exe"
"$here/../wine/run.sh" "$exe" > "$work/wine.log" 2>&1 &
runner=$!
sleep 4
if ! kill -0 "$runner" 2>/dev/null; then
    wait "$runner" || true
    cat "$work/wine.log"
    echo "the 64-bit copy ended at once" >&2
    exit 1
fi
source "$here/../wine/env.sh"
"$WINESERVER" -k || true
wait "$runner" 2>/dev/null || true
cmp "$exe" "$work/before.exe"
/usr/bin/python3 "$here/icon_oracle.py" package "$exe" "$work/package.bin"
echo "win64 copy started under wine64 and its package is unchanged"
