#!/usr/bin/env bash
# bench-files.sh FOLDER: the benchmarks' project files, made once: 200 files of random
# bytes totalling 512 MiB, f000.bin to f199.bin.
set -euo pipefail
files=$1
[ -f "$files/f199.bin" ] && exit 0
rm -rf "$files" && mkdir -p "$files"
total=$((512 << 20)) count=200
for i in $(seq 0 $((count - 1))); do
    size=$((total / count)); [ "$i" = $((count - 1)) ] && size=$((total - size * (count - 1)))
    head -c "$size" /dev/urandom >"$files/$(printf 'f%03d.bin' "$i")"
done
