#!/usr/bin/env bash
# Requires a candidate build to write archives byte-identical to those of a reference build, and
# to read its archives back (extract and compare modes). Every corpus file is stored alone and in
# two mixed archives, at options 0, 1 and 5. A reference build's archives are kept in /tmp by its
# checksum, so each later run codes with the candidate only.
#
# Usage: bench/identical.sh REFERENCE_BINARY [CANDIDATE_BINARY (default build/kavri)] [JOBS (default 8)]
# A dictionary folder beside a binary is used as usual; it should be beside both or neither.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
reference="$(realpath "$1")"
candidate="$(realpath "${2:-$here/../build/kavri}")"
jobs="${3:-8}"
[ -d "$corpus" ] || { echo "no corpus: run bench/make_corpus.sh first" >&2; exit 1; }
for binary in "$reference" "$candidate"; do
  [ -d "$(dirname "$binary")/Lexavorn" ] && echo "dictionaries beside $binary"
done

cache="/tmp/kavri-identical-cache/$(sha256sum "$reference" | cut -c1-16)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"

# name of the archive, then its files in order
sets=()
for f in "$corpus"/*; do sets+=("$(basename "$f") $(basename "$f")"); done
sets+=("mixed-a licenses.txt libssp-0.dll services.rec flower.jpg changelog.gz")
sets+=("mixed-b china-1728.raw china.jpg stl_headers.h licenses.txt")

# pack BINARY OUTPUT OPTION FILE...: stores the files in a fresh directory, moves the archive to OUTPUT.
pack() {
  local binary="$1" output="$2" option="$3"
  shift 3
  local dir
  dir="$(mktemp -d "$work/pack.XXXXXX")"
  for f in "$@"; do cp "$corpus/$f" "$dir/"; done
  (cd "$dir" && "$binary" "-$option" a.kv "$@" > log.txt 2>&1) || { echo "FAIL pack $output"; cat "$dir/log.txt"; return 1; }
  mv "$dir/a.kv" "$output"
  rm -rf "$dir"
}

# unpack BINARY ARCHIVE FILE...: extracts into a fresh directory and compares with the corpus,
# then runs the compare mode over the extracted files.
unpack() {
  local binary="$1" archive="$2"
  shift 2
  local dir
  dir="$(mktemp -d "$work/unpack.XXXXXX")"
  (cd "$dir" && "$binary" "$archive" > log.txt 2>&1) || { echo "FAIL extract $archive"; cat "$dir/log.txt"; return 1; }
  for f in "$@"; do cmp -s "$corpus/$f" "$dir/$f" || { echo "FAIL extracted $f of $archive differs"; return 1; }; done
  (cd "$dir" && "$binary" "$archive" > compare.txt 2>&1) || { echo "FAIL compare $archive"; return 1; }
  [ "$(grep -c ': identical' "$dir/compare.txt")" -eq "$#" ] || { echo "FAIL compare of $archive"; cat "$dir/compare.txt"; return 1; }
  rm -rf "$dir"
}

one() {  # option, archive name, files...
  local option="$1" name="$2"
  shift 2
  local expected="$cache/$name-$option.kv" produced="$work/$name-$option.kv"
  [ -f "$expected" ] || pack "$reference" "$expected" "$option" "$@"
  pack "$candidate" "$produced" "$option" "$@"
  cmp -s "$expected" "$produced" || { echo "FAIL $name at -$option: archives differ"; return 1; }
  unpack "$candidate" "$produced" "$@"
  echo "ok $name -$option"
}
export -f pack unpack one
export corpus reference candidate cache work

for option in 0 1 5; do
  for s in "${sets[@]}"; do echo "$option $s"; done
done | xargs -P "$jobs" -L 1 bash -c 'one "$@"' _ > "$work/results.txt" || true
sort "$work/results.txt"
if grep -q FAIL "$work/results.txt"; then
  echo "NOT IDENTICAL"
  exit 1
fi
echo "all $(grep -c '^ok' "$work/results.txt") archives identical and restored"
