#!/usr/bin/env bash
# Fetches the English texts of the dictionary table into bench/english/ from Debian packages
# (downloaded, not installed): a bible translation, a packaging policy, a standards text and a
# licence. Nothing here is committed; run it once per machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/english"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

# shellcheck source=fetch_package.sh
source "$here/fetch_package.sh"

fetch bible-kjv
fetch bible-kjv-text
fetch debian-policy

# The whole King James Version, one verse a line start, lines of at most 79 columns.
root/usr/bin/bible -p root/usr/lib -f -l79 'gen1:1-rev22:21' >"$out/kjv-bible.txt"
zcat root/usr/share/doc/debian-policy/policy.txt.gz >"$out/debian-policy.txt"
zcat root/usr/share/doc/debian-policy/fhs/fhs-3.0.txt.gz >"$out/fhs-3.0.txt"
cp /usr/share/common-licenses/GPL-3 "$out/gpl-3.txt"
ls -l "$out"
