#!/bin/sh
# Rebuilds the English dictionaries that ship in dictionaries/ (see dictionaries/SOURCES.md):
# the words of the npm package popular-english-words, in its order, that the SCOWL lists of
# Debian's package scowl also hold (size 70 and below), written by kavri-dict.
#
#   src/tools/make_english_dictionaries.sh build/kavri-dict dictionaries
set -eu
KAVRI_DICT=$(realpath "${1:?usage: make_english_dictionaries.sh KAVRI_DICT [OUTPUT_DIR]}")
OUT=$(realpath "${2:-dictionaries}")
WORDS_VERSION=1.0.2
SCOWL_VERSION=2020.12.07-2
SCOWL_SIZE=70
SHORT_WORDS=500

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

npm pack --silent "popular-english-words@$WORDS_VERSION" >/dev/null
tar xzf "popular-english-words-$WORDS_VERSION.tgz"
apt-get download "scowl=$SCOWL_VERSION" >/dev/null
dpkg-deb -x scowl_*.deb scowl

# words.js holds one array literal of quoted lower-case words, most frequent first.
sed -n "s/^var words = \[\(.*\)\]$/\1/p" package/words.js | tr ',' '\n' | sed "s/^'//; s/'$//" >ranked.txt

# Every English spelling (American, British, Canadian, Australian) of the common sizes, with
# capitalised words and proper names lowered, ASCII letters only.
for list in scowl/usr/share/dict/scowl/*; do
  case "$list" in
  */english-* | */american-* | */british-* | */british_z-* | */canadian-* | */australian-*) ;;
  *) continue ;;
  esac
  case "$list" in
  *-words.* | *-upper.* | *-proper-names.*) ;;
  *) continue ;;
  esac
  [ "${list##*.}" -le "$SCOWL_SIZE" ] && cat "$list"
done | LC_ALL=C grep -v '[^A-Za-z]' | LC_ALL=C tr 'A-Z' 'a-z' | LC_ALL=C sort -u >known.txt

awk 'NR == FNR { known[$0] = 1; next } ($0 in known)' known.txt ranked.txt >english.txt

"$KAVRI_DICT" --frequency-list --short "$SHORT_WORDS" "$OUT/vyk-short-en.dic" english.txt
"$KAVRI_DICT" --frequency-list --after "$OUT/vyk-short-en.dic" "$OUT/vyk-en.dic" english.txt
