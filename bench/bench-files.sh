#!/usr/bin/env bash
# bench-files.sh FOLDER [COUNT BYTES]: the benchmarks' project files, made once: COUNT files
# of random bytes totalling BYTES (by default 200 files, 512 MiB), named f000.bin on.
set -euo pipefail
files=$1 count=${2:-200} total=${3:-$((512 << 20))}
last=$((count - 1))
name() { printf 'f%0*d.bin' "${#last}" "$1"; }
[ -f "$files/$(name "$last")" ] && exit 0
rm -rf "$files" && mkdir -p "$files"
for i in $(seq 0 "$last"); do
    size=$((total / count)); [ "$i" = "$last" ] && size=$((total - size * last))
    head -c "$size" /dev/urandom >"$files/$(name "$i")"
done
