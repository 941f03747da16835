#!/bin/sh
# Rebuilds the English dictionaries that ship in dictionaries/ (see dictionaries/SOURCES.md):
# the words of the npm package popular-english-words, in its order, that the SCOWL lists of
# Debian's package scowl also hold, written by kavri-dict: vyk-short-en.dic and vyk-en.dic from
# sizes 70 and below, vyk-en2.dic from every size, ordered for the model.
#
#   src/tools/make_english_dictionaries.sh build/kavri-dict dictionaries
set -eu
KAVRI_DICT=$(realpath "${1:?usage: make_english_dictionaries.sh KAVRI_DICT [OUTPUT_DIR]}")
OUT=$(realpath "${2:-dictionaries}")
WORDS_VERSION=1.0.2
SCOWL_VERSION=2020.12.07-2
SCOWL_SIZE=70
SCOWL_ALL_SIZES=95
SHORT_WORDS=500
SAMPLE_TWO_LETTER_WORDS=4
KEEP_ALL_BELOW_SIZE=50

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

npm pack --silent "popular-english-words@$WORDS_VERSION" >/dev/null
tar xzf "popular-english-words-$WORDS_VERSION.tgz"
apt-get download "scowl=$SCOWL_VERSION" >/dev/null
dpkg-deb -x scowl_*.deb scowl

# words.js holds one array literal of quoted lower-case words, most frequent first.
sed -n "s/^var words = \[\(.*\)\]$/\1/p" package/words.js | tr ',' '\n' | sed "s/^'//; s/'$//" >ranked.txt

# Every English spelling (American, British, Canadian, Australian) of the sizes up to $1, with
# capitalised words and proper names lowered, ASCII letters only: "word size" for the smallest
# size that holds the word, sorted by word.
known_words() {
  for list in scowl/usr/share/dict/scowl/*; do
    case "$list" in
    */english-* | */american-* | */british-* | */british_z-* | */canadian-* | */australian-*) ;;
    *) continue ;;
    esac
    case "$list" in
    *-words.* | *-upper.* | *-proper-names.*) ;;
    *) continue ;;
    esac
    size="${list##*.}"
    [ "$size" -le "$1" ] && LC_ALL=C grep -v '[^A-Za-z]' "$list" | LC_ALL=C tr 'A-Z' 'a-z' | sed "s/$/ $size/"
  done | LC_ALL=C sort -k1,1 -k2,2n | awk '$1 != last { print; last = $1 }'
}
known_words "$SCOWL_SIZE" | cut -d' ' -f1 >known.txt
known_words "$SCOWL_ALL_SIZES" >levels.txt

awk 'NR == FNR { known[$0] = 1; next } ($0 in known)' known.txt ranked.txt >english.txt
awk 'NR == FNR { known[$1] = 1; next } ($0 in known)' levels.txt ranked.txt >english-all.txt

# vyk-en2.dic keeps each word's codeword length from its rank, and within a length orders the
# words by commonness (the SCOWL size, with 20 counted as 35, 55 as 50 and 80 as 95), then by
# spelling read backwards. It keeps the words whose codeword saves nothing only from the sizes
# below $KEEP_ALL_BELOW_SIZE: a first build without --keep-all tells which words save bytes. Its sample is the four most frequent two-letter words, which take no index and
# outweigh the older main list's sample in English prose, then words of the short list beyond
# both older samples, which take none behind it. More two-letter words would also hit small
# binary files by chance.
awk '{ level = $2 == 20 ? 35 : ($2 == 55 ? 50 : ($2 == 80 ? 95 : $2)); print $1, level }' levels.txt >grouped-levels.txt
awk 'length($0) == 2' english-all.txt | head -n "$SAMPLE_TWO_LETTER_WORDS" >two-letter.txt

"$KAVRI_DICT" --frequency-list --short "$SHORT_WORDS" "$OUT/vyk-short-en.dic" english.txt
"$KAVRI_DICT" --frequency-list --after "$OUT/vyk-short-en.dic" "$OUT/vyk-en.dic" english.txt
"$KAVRI_DICT" --frequency-list --after "$OUT/vyk-short-en.dic" --apart "$OUT/vyk-en.dic" --sample two-letter.txt \
  --order reversed --levels grouped-levels.txt saving.dic english-all.txt
awk -v below="$KEEP_ALL_BELOW_SIZE" 'NR == FNR { size[$1] = $2; next } FILENAME == ARGV[2] { saves[$0] = 1; next }
  ($0 in saves) || size[$0] < below' levels.txt saving.dic english-all.txt >english-kept.txt
"$KAVRI_DICT" --frequency-list --after "$OUT/vyk-short-en.dic" --apart "$OUT/vyk-en.dic" --sample two-letter.txt \
  --keep-all --order reversed --levels grouped-levels.txt "$OUT/vyk-en2.dic" english-kept.txt
