#!/usr/bin/env bash
# compress-bench.sh [LEVEL...]: setups whose files travel compressed (kolvane-compile
# --compress, at each LEVEL; 12 by default) side by side with our uncompressed setups and with
# NSIS's smallest (`SetCompressor /SOLID lzma`), in one run, on three payloads: the x86_64
# Windows programs and libraries of Debian's wine64 package ("realistic"), the 200 random
# files of 512 MiB ("random") and 2,000 random files of 20 MiB ("small"). Compiles run
# natively; installs run silently (`/S /D=`) under wine64, three rounds each. Writes its table
# into bench/RESULTS.md, under its own heading.
set -euo pipefail
cd "$(dirname "$0")/.."
levels=("${@:-12}")
set --  # bench-wine.sh takes its arguments for targets to build
source bench/bench-wine.sh
cmake --preset host >/dev/null
cmake --build --preset host -j 2 --target kolvane-compile
tool=build/host/src/compiler/kolvane-compile
program=build/win64/src/app/kolvane-installer.exe
realistic=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
small=$data/small
bench/bench-files.sh "$small" 2000 $((20 << 20))
out=$data/compress
rounds=3

# The project script of a folder's files, as kolvane-compile reads it (drive Z: is /).
project() {  # project FOLDER
    local names
    names=$(cd "$1" && ls)
    printf 'Project=Bench\r\nFolder=Z:\\tmp\r\nProduct=Bench\r\nVersion=1\r\nManuf=M\r\n'
    printf 'CountFiles=%s\r\n' "$(echo "$names" | wc -l)"
    for name in $names; do printf 'Z:%s\\%s\r\n' "$(echo "$1" | tr / '\\')" "$name"; done
    printf 'ShortCut=\r\nstart=0\r\ndesktop=1\r\nstartup=0\r\nIcon=\r\nImageSetup=\r\nImageSmall=\r\n'
    printf 'License=\r\nDestination=C:\\Bench\\\r\nSize=1 bytes\r\n'
    printf 'GUID={00000000-0000-0000-0000-00000000BE4C}\r\nFormat=\r\n'
}

timed() {  # timed LOG COMMAND...: appends "seconds peak-KiB" of the command to LOG
    /usr/bin/time -f '%e %M' -a -o "$1" "${@:2}" >/dev/null
}
seconds() { cut -d' ' -f1 "$1"; }
size() { stat -c %s "$1"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
install() {  # install SETUP: "median-seconds peak-MiB" of silent installs
    bench_driver silent "$(windows_path "$1")" "$(windows_path "$data")\\work\\$payload" "$rounds" |
        tr -d '\r' | tail -1
}

rows=()
# PAYLOADS chooses some of them: "random small" runs beside a run of "realistic".
for payload in ${PAYLOADS:-realistic random small}; do
    case $payload in
        realistic) folder=$realistic ;;
        random) folder=$files ;;
        small) folder=$small ;;
    esac
    work=$out/$payload
    rm -rf "$work" && mkdir -p "$work"
    project "$folder" >"$work/Bench.txt"
    bytes=$(du -sb "$folder" | cut -f1)

    timed "$work/plain.time" "$tool" "$work/Bench.txt" --stub "$program" --drive Z=/ -o "$work/plain.exe"
    nsis_project "$folder" "$work/nsis.exe" 'SetCompressor /SOLID lzma' >"$work/nsis.nsi"
    timed "$work/nsis.time" makensis -V1 "$work/nsis.nsi"
    read -r plain_install plain_peak <<<"$(install "$work/plain.exe")"
    read -r nsis_install nsis_peak <<<"$(install "$work/nsis.exe")"
    rows+=("| $payload | uncompressed | $(mib "$(size "$work/plain.exe")") | $(seconds "$work/plain.time") s | $plain_install s | $plain_peak MiB | – | – | – |")
    for level in "${levels[@]}"; do
        setup=$work/level$level.exe
        timed "$work/level$level.time" "$tool" "$work/Bench.txt" --stub "$program" --drive Z=/ \
            --compress --level "$level" -o "$setup"
        read -r packed_install packed_peak <<<"$(install "$setup")"
        rows+=("| $payload | zstd $level, file by file | $(mib "$(size "$setup")") | $(seconds "$work/level$level.time") s | $packed_install s | $packed_peak MiB | $(ratio "$(size "$setup")" "$(size "$work/nsis.exe")") | $(ratio "$(seconds "$work/level$level.time")" "$(seconds "$work/nsis.time")") | $(ratio "$packed_install" "$nsis_install") |")
    done
    rows+=("| $payload | NSIS, solid LZMA | $(mib "$(size "$work/nsis.exe")") | $(seconds "$work/nsis.time") s | $nsis_install s | $nsis_peak MiB | 1.00 | 1.00 | 1.00 |")
    rows+=("| $payload | (the files) | $(mib "$bytes") | | | | | | |")
done

table=$data/compress-table-${PAYLOADS:-all}.md
{
    echo "## Compressed setups"
    echo
    echo "Measured $(date -u +%Y-%m-%d) by \`bench/compress-bench.sh ${levels[*]}\` on $(nproc) cores" \
         "shared with other work: zstd built from Debian's source package libzstd" \
         "$(sed -n 's/^zstd_version=//p' scripts/install-deps.sh), kolvane-compile natively," \
         "installs under $(/usr/lib/wine/wine64 --version), makensis $(makensis -VERSION)."
    cat <<'NOTES'
Payloads: the x86_64 Windows programs and libraries that Debian's wine64 package installs
("realistic"), 200 files of random bytes totalling 512 MiB ("random"), 2,000 files of random
bytes totalling 20 MiB ("small"). Compile: one run of `kolvane-compile` (ours) or `makensis`
(NSIS: `SetCompressor /SOLID lzma`, the same files, a desktop link, an uninstaller and its
entry). Install: `/S /D=…` into a fresh folder, from start to end, median of three rounds; peak:
the setup's highest peak working set. The last three columns compare with NSIS.

| payload | setup | size | compile | install | peak memory, install | size / NSIS | compile / NSIS | install / NSIS |
|---|---|---:|---:|---:|---:|---:|---:|---:|
NOTES
    printf '%s\n' "${rows[@]}"
} >"$table"
# Everything above this table's heading in RESULTS.md belongs to peer-bench.sh.
sed -i '/^## Compressed setups/,$d' bench/RESULTS.md
[ -z "$(tail -n 1 bench/RESULTS.md)" ] || echo >>bench/RESULTS.md
cat "$table" >>bench/RESULTS.md
cat "$table"
