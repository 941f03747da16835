#!/usr/bin/env bash
# Instructions executed to compress and to extract a fixed 100 KiB sample on one thread, counted
# by callgrind: the same figure on every run of the same binary, however busy the machine is, so
# that a change of one percent shows where wall times scatter by tens of percent. The sample is
# the first 50 KiB of licenses.txt and of libssp-0.dll from the corpus (text and x86 code, the
# kinds with the most context slots per bit).
#
# Usage: bench/instruction_counts.sh [BINARY (default build/kavri)] [BASELINE] [OPTIONS (default "0 5")]
# With a baseline build, prints its counts too and the change (negative: fewer instructions).
# The dictionaries beside each binary are used, so both should ship the same ones.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
binary="$(realpath "${1:-$here/../build/kavri}")"
baseline="${2:-}"
[ -n "$baseline" ] && baseline="$(realpath "$baseline")"
options="${3:-0 5}"
[ -d "$corpus" ] || { echo "no corpus: run bench/make_corpus.sh first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c 51200 "$corpus/licenses.txt" > "$work/sample.txt"
head -c 51200 "$corpus/libssp-0.dll" > "$work/sample.dll"

collected() {  # log file -> the instruction count callgrind reported
  grep -o 'Collected : [0-9]*' "$1" | grep -o '[0-9]*$'
}

count() {  # binary option -> "compress extract" instruction counts
  local dir
  dir="$(mktemp -d -p "$work")"
  mkdir "$dir/out"
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$dir/c.out" "$1" -T 1 "-$2" "$dir/a.kv" \
    sample.txt sample.dll > /dev/null 2> "$dir/c.log")
  (cd "$dir/out" && valgrind --tool=callgrind --callgrind-out-file="$dir/d.out" "$1" -T 1 ../a.kv \
    > /dev/null 2> "$dir/d.log")
  cmp -s "$dir/out/sample.txt" "$work/sample.txt" && cmp -s "$dir/out/sample.dll" "$work/sample.dll" ||
    { echo "$1 -$2 did not restore the sample" >&2; exit 1; }
  echo "$(collected "$dir/c.log") $(collected "$dir/d.log")"
}

printf '%-7s %16s %16s' option "compress" "extract"
[ -n "$baseline" ] && printf ' %16s %16s %9s %9s' "base compress" "base extract" "compress" "extract"
printf '\n'
for option in $options; do
  counts="$(count "$binary" "$option")"
  read -r c d <<< "$counts"
  printf '%-7s %16s %16s' "-$option" "$c" "$d"
  if [ -n "$baseline" ]; then
    counts="$(count "$baseline" "$option")"
    read -r bc bd <<< "$counts"
    printf ' %16s %16s %+8.2f%% %+8.2f%%' "$bc" "$bd" "$(echo "100 * ($c - $bc) / $bc" | bc -l)" \
      "$(echo "100 * ($d - $bd) / $bd" | bc -l)"
  fi
  printf '\n'
done
