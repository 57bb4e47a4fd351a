#!/usr/bin/env bash
# compress-bench.sh [LEVEL...]: setups whose files travel compressed (kolvane-compile
# --compress, at each LEVEL; 19 by default) side by side with our uncompressed setups and with
# NSIS's smallest (`SetCompressor /SOLID lzma`), in one run, on three payloads: the x86_64
# Windows programs and libraries of Debian's wine64 package ("realistic"), the 200 random
# files of 512 MiB ("random") and 2,000 random files of 20 MiB ("small"). Compiles run
# natively, with the optimised build of the compiler preset; installs run silently (`/S /D=`)
# under wine64, three rounds each; each of our setups is also started to its first page against
# a setup without files. Writes its table into bench/RESULTS.md, under its own heading.
set -euo pipefail
cd "$(dirname "$0")/.."
levels=("${@:-19}")
set --  # bench-wine.sh takes its arguments for targets to build
source bench/bench-wine.sh
cmake --preset compiler >/dev/null
cmake --build --preset compiler -j 2
tool=build/compiler/src/compiler/kolvane-compile
program=build/win64/src/app/kolvane-installer.exe
realistic=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
small=$data/small
bench/bench-files.sh "$small" 2000 $((20 << 20))
out=$data/compress
rounds=3

timed() {  # timed LOG COMMAND...: writes "seconds peak-KiB" of the command to LOG
    /usr/bin/time -f '%e %M' -o "$1" "${@:2}" >/dev/null
}
seconds() { cut -d' ' -f1 "$1"; }
compile_peak() { awk '{ printf "%.0f", $2 / 1024 }' "$1"; }
size() { stat -c %s "$1"; }
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
install() {  # install SETUP: "median-seconds peak-MiB" of silent installs
    bench_driver silent "$(windows_path "$1")" "$(windows_path "$data")\\work\\$payload" "$rounds" |
        tr -d '\r' | tail -1
}
start() {  # start SETUP: "median-seconds / median-seconds-of-the-empty-setup (median-ratio)"
    local ours empty ratio_ peak
    read -r ours empty ratio_ peak < <(bench_driver starts "$(windows_path "$1")" "$(windows_path "$out/empty.exe")" |
        tr -d '\r' | tail -1)
    echo "$ours s / $empty s ($ratio_)"
}

mkdir -p "$out"
project >"$out/empty.txt"
"$tool" "$out/empty.txt" --stub "$program" -o "$out/empty.exe"

# Writes the rows so far into bench/RESULTS.md: a run cut short keeps the payloads it finished.
write_table() {
    table=$data/compress-table-${PAYLOADS:-all}.md
    {
        echo "## Compressed setups"
        echo
        echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') by \`bench/compress-bench.sh ${levels[*]}\` on $(nproc) cores" \
             "shared with other work (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end): zstd built" \
             "from Debian's source package libzstd $(sed -n 's/^zstd_version=//p' scripts/install-deps.sh)," \
             "kolvane-compile natively (compiler preset, optimised), installs under" \
             "$(/usr/lib/wine/wine64 --version), makensis $(makensis -VERSION)."
        cat <<'NOTES'

Payloads: the x86_64 Windows programs and libraries that Debian's wine64 package installs
("realistic"), 200 files of random bytes totalling 512 MiB ("random"), 2,000 files of random
bytes totalling 20 MiB ("small"). Compile: one run of `kolvane-compile` (ours) or `makensis`
(NSIS: `SetCompressor /SOLID lzma`, the same files, a desktop link, an uninstaller and its
entry), with its peak resident memory. Install: `/S /D=…` into a fresh folder, from start to
end, median of three rounds (x: against the uncompressed setup); peak: the setup's highest peak
working set. Start: our setup to its first page against a setup without files, started in
turns, medians of nine rounds and the median of the rounds' ratios. The last three columns
compare with NSIS.

| payload | setup | size | compile | peak memory, compile | install | peak memory, install | start / empty setup's start | size / NSIS | compile / NSIS | install / NSIS |
|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|
NOTES
        printf '%s\n' "${rows[@]}"
    } >"$table"
    # The table takes the place of this section in RESULTS.md, up to the next heading; the
    # sections around it belong to other benchmarks.
    awk -v table="$table" '
        function put(line) { while ((getline line < table) > 0) print line; close(table) }
        /^## / && skipping { skipping = 0; print "" }
        /^## Compressed setups/ { put(); skipping = 1; placed = 1; next }
        !skipping { print }
        END { if (!placed) { print ""; put() } }
    ' bench/RESULTS.md >bench/RESULTS.md.new
    mv bench/RESULTS.md.new bench/RESULTS.md
    cat "$table"
}

rows=()
# PAYLOADS chooses some of them: "random small" runs beside a run of "realistic" (with a wine
# root of its own, KOLVANE_BENCH_WINE_ROOT); PEER those compared with NSIS, whose solid LZMA
# takes about an hour over the random payload here.
PEER=${PEER:-realistic random small}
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
    read -r plain_install plain_peak <<<"$(install "$work/plain.exe")"
    if [[ " $PEER " == *" $payload "* ]]; then
        nsis_project "$folder" "$work/nsis.exe" 'SetCompressor /SOLID lzma' >"$work/nsis.nsi"
        timed "$work/nsis.time" makensis -V1 "$work/nsis.nsi"
        read -r nsis_install nsis_peak <<<"$(install "$work/nsis.exe")"
    fi
    rows+=("| $payload | uncompressed | $(mib "$(size "$work/plain.exe")") | $(seconds "$work/plain.time") s | $(compile_peak "$work/plain.time") MiB | $plain_install s | $plain_peak MiB | $(start "$work/plain.exe") | – | – | – |")
    for level in "${levels[@]}"; do
        setup=$work/level$level.exe
        timed "$work/level$level.time" "$tool" "$work/Bench.txt" --stub "$program" --drive Z=/ \
            --compress --level "$level" -o "$setup"
        read -r packed_install packed_peak <<<"$(install "$setup")"
        against_nsis="– | – | –"
        [ ! -f "$work/nsis.exe" ] ||
            against_nsis="$(ratio "$(size "$setup")" "$(size "$work/nsis.exe")") | $(ratio "$(seconds "$work/level$level.time")" "$(seconds "$work/nsis.time")") | $(ratio "$packed_install" "$nsis_install")"
        rows+=("| $payload | zstd $level, one stream | $(mib "$(size "$setup")") (x$(ratio "$(size "$setup")" "$(size "$work/plain.exe")")) | $(seconds "$work/level$level.time") s | $(compile_peak "$work/level$level.time") MiB | $packed_install s (x$(ratio "$packed_install" "$plain_install")) | $packed_peak MiB | $(start "$setup") | $against_nsis |")
    done
    [ ! -f "$work/nsis.exe" ] ||
        rows+=("| $payload | NSIS, solid LZMA | $(mib "$(size "$work/nsis.exe")") | $(seconds "$work/nsis.time") s | $(compile_peak "$work/nsis.time") MiB | $nsis_install s | $nsis_peak MiB | | 1.00 | 1.00 | 1.00 |")
    rows+=("| $payload | (the files: $(echo -n "$(cd "$folder" && ls)" | grep -c '')) | $(mib "$bytes") | | | | | | | | |")
    write_table
done
