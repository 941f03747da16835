#!/usr/bin/env bash
# Requires the per-bit functions of a built kavri to contain prefetch instructions: a compiler
# may drop a prefetch whose address it thinks is dead, and nothing else would notice.
# Usage: bench/check_prefetch.sh [BINARY (default build/kavri)]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="${1:-$here/../build/kavri}"
functions=(
  "kavri::BitPredictor::update(int)"
  "kavri::BitPredictor::mixRecord"
  "kavri::HashedContextMap::moveSlots"
  "kavri::HashedContextMap::setContext(int, unsigned int)"
  "kavri::GeneralContextModel::mixContexts"
  "kavri::GeneralContextModel::prefetchNextByte() const"
  "kavri::WordContextModel::prefetchNextByte() const"
  "kavri::SkipContextModel::prefetchNextByte() const"
  "kavri::RecordModel::prefetchNextByte() const"
  "kavri::MatchPredictor::update(int*)"
  "kavri::JpegCoefficientModel::predict(kavri::JpegParser const&, kavri::MixerInputs&)"
  "kavri::BilevelImageModel::predict(kavri::MixerInputs&)"
  "kavri::EncodePipeline::encodePipelined(int)"
)
listing="$(mktemp)"
trap 'rm -f "$listing"' EXIT
objdump -d -C --no-show-raw-insn "$binary" > "$listing"
status=0
for f in "${functions[@]}"; do
  # Instructions from the function's label to the next blank line.
  count=$(awk -v name="$f" 'index($0, "<" name) && /^[0-9a-f]+ </ {on = 1; next} on && /^$/ {on = 0} on && /prefetch/ {n++} END {print n + 0}' "$listing")
  if [ "$count" -gt 0 ]; then echo "ok $count prefetches in $f"; else echo "MISSING prefetch in $f"; status=1; fi
done
exit $status
