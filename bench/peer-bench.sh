#!/usr/bin/env bash
# Side by side with a peer installer builder (NSIS, as Debian packages it) and the copy limit,
# on two payloads made here: 200 files of 512 MiB in all, and 2,000 small files of 20 MiB in
# all, random bytes. Builds what it needs, measures every row in one run (medians of five
# rounds; nine for starts) and prints one table, which it also writes to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-wine.sh
small=$data/small
bench/bench-files.sh "$small" 2000 $((20 << 20))

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

payloads=()
for payload in large small; do
    folder=$files
    [ "$payload" = small ] && folder=$small
    work=$data/nsis-$payload
    rm -rf "$work" && mkdir -p "$work"
    nsis_project "$folder" "$work/setup.exe" 'SetCompress off' >"$work/setup.nsi"
    for round in 1 2 3 4 5; do
        rm -f "$work/setup.exe" && sync
        /usr/bin/time -f '%e %M' -a -o "$work/makensis.times" makensis -V1 "$work/setup.nsi" >/dev/null
    done
    seconds=$(cut -d' ' -f1 "$work/makensis.times" | median)
    peak=$(cut -d' ' -f2 "$work/makensis.times" | sort -g | tail -1)
    payloads+=("$payload" "$(windows_path "$folder")\\" "$(windows_path "$work/setup.exe")" "$seconds"
               "$(awk -v kib="$peak" 'BEGIN { printf "%.1f", kib / 1024 }')")
done

bench_driver table "$(windows_path "$data")\\table.md" "$limit" "$icon" "${payloads[@]}"
# The table of compressed setups below ours belongs to compress-bench.sh, and stays.
compressed=$(sed -n '/^## Compressed setups/,$p' bench/RESULTS.md)
{
    echo "# Side by side with NSIS and the copy limit"
    echo
    echo "Measured $(date -u +%Y-%m-%d) by \`bench/peer-bench.sh\` on $(nproc) cores and" \
         "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) of memory shared with other" \
         "work, under $(/usr/lib/wine/wine64 --version) (wine64), against makensis $(makensis -VERSION) (Debian's nsis)."
    cat <<'NOTES'
Payloads: 200 files of random bytes totalling 512 MiB ("large"), 2,000 files totalling 20 MiB
("small"). Medians of five rounds, nine for starts; the machine is noisy, so ratios of one run
matter, not the seconds.

- compile: ours from pressing "Compile" in the builder window to its final message; NSIS is
  `makensis` (`Unicode true`, `Target amd64-unicode`, `SetCompress off`, the same files, a
  desktop link, an uninstaller and its entry), run natively; the copy limit concatenates the
  same files into one by a minimal Win32 program under wine64.
- setup start: from starting the setup to its first page shown and idle (NSIS checks its
  package first).
- install: ours from pressing "Install" to the final page, pressed after two seconds on the
  pages (the setup checks its own file meanwhile); NSIS `/S /D=…` from start to end; the copy
  limit copies the files into a folder. Each of the three comes right after an untimed copy
  and delete of the same files, and so writes into memory freed just before: this machine
  gives memory left free for about 2 s back to its host, and touching it again costs several
  times the copy (see "The cause: memory the machine gives back to its host" below).
- uninstall: ours from the confirmation's OK to "Uninstall Successful." (with its specified
  75 ms pause); NSIS `Uninstall.exe /S _?=…` from start to end; the copy limit deletes the files.
- setup size overhead: the setup's size less the payload's.
- peak memory: the builder's and the setup's peak working set; makensis's largest resident set;
  the NSIS setup's peak working set, looked at every 25 ms.
- the builder's file list: every file added through the open dialog (the dialog, then the
  builder until it is idle); a builder started in the project's folder, which loads the
  project and reads its files in, to its window shown and idle, then its first compile (the
  compile row's rounds are later compiles of one builder).
NOTES
    echo
    cat "$data/table.md"
    [ -z "$compressed" ] || printf '\n%s\n' "$compressed"
} >bench/RESULTS.md
cat bench/RESULTS.md
