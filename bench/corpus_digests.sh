#!/usr/bin/env bash
# Whole-corpus archives at options 0 to 8 must keep their exact bytes. Every corpus file goes into
# one archive per option (in name order); the SHA-256 of each archive is compared with the pinned
# list in bench/corpus_digests.txt, and each archive is extracted again and compared.
#
# Usage: bench/corpus_digests.sh [BINARY (default build/kavri)] [--pin] [OPTIONS (default 0-8)]
# THREADS=N in the environment runs kavri with -T N (the digests must hold for every count).
# --pin rewrites the list instead of checking it. The options run in parallel (-8 needs ~1.7 GB).
# The pinned digests hold for the dictionaries shipped beside the binary at the time of pinning.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
binary="$(realpath "${1:-$here/../build/kavri}")"
pin=0
[ "${2:-}" = "--pin" ] && pin=1
options="${3:-0 1 2 3 4 5 6 7 8}"
pinned="$here/corpus_digests.txt"
[ -d "$corpus" ] || { echo "no corpus: run bench/make_corpus.sh first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
files=$(cd "$corpus" && ls)
# Archives record each file's permission bits and modification time: the files are archived from
# copies with fixed ones, so that the digests hold on every machine.
mkdir "$work/corpus"
(cd "$corpus" && cp $files "$work/corpus/")
(cd "$work/corpus" && chmod 644 $files && touch -d '2000-01-01 00:00:00 UTC' $files)
corpus="$work/corpus"

one() {  # option
  local dir="$work/o$1"
  mkdir -p "$dir/x"
  (cd "$corpus" && "$binary" "-$1" ${THREADS:+-T "$THREADS"} "$dir/a.kv" $files > "$dir/log.txt" 2>&1) || { echo "FAIL -$1 compress"; return 1; }
  (cd "$dir/x" && "$binary" ../a.kv > "$dir/xlog.txt" 2>&1) || { echo "FAIL -$1 extract"; return 1; }
  for f in $files; do cmp -s "$corpus/$f" "$dir/x/$f" || { echo "FAIL -$1 $f differs"; return 1; }; done
  echo "$1 $(sha256sum "$dir/a.kv" | cut -c1-64) $(stat -c %s "$dir/a.kv")"
}
export -f one
export work binary corpus files THREADS

printf '%s\n' $options | xargs -P 9 -I{} bash -c 'one {}' > "$work/result.txt" || true
sort -n "$work/result.txt" > "$work/sorted.txt"
if grep -q FAIL "$work/sorted.txt"; then cat "$work/sorted.txt"; exit 1; fi
if [ "$pin" = 1 ]; then
  { echo "# option sha256 bytes: the whole bench/corpus in one archive, files in name order"; cat "$work/sorted.txt"; } > "$pinned"
  cat "$pinned"
  exit 0
fi
status=0
while read -r option digest bytes; do
  expected="$(grep "^$option " "$pinned" | cut -d' ' -f2)"
  if [ "$digest" = "$expected" ]; then echo "ok -$option $bytes bytes"; else echo "DIFFERENT -$option"; status=1; fi
done < "$work/sorted.txt"
exit $status
