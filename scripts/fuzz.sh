#!/usr/bin/env bash
# Builds one libFuzzer target (clang++) in build-fuzz/ and runs it for a bounded time.
# Usage: scripts/fuzz.sh TARGET SECONDS [extra libFuzzer flags...]
#   TARGET: archive_read, x86_decode, predictor, text_decode (the fuzz/<TARGET>_fuzzer.cpp files)
# The growing corpus is kept in build-fuzz/corpus/TARGET (seeded from fuzz/corpus/TARGET), crash
# inputs land in build-fuzz/findings/TARGET/, the log in build-fuzz/TARGET.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"  # targets may change directory (archive_read does): every path given is absolute
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer flags...]" >&2
  ls fuzz/*_fuzzer.cpp | sed 's|fuzz/\(.*\)_fuzzer.cpp|  \1|' >&2
  exit 2
fi
target="$1" seconds="$2"
shift 2
binary="$root/build-fuzz/fuzz/${target}_fuzzer"
[ -f "fuzz/${target}_fuzzer.cpp" ] || { echo "no fuzz target $target" >&2; exit 2; }

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DKAVRI_TESTS=OFF -DKAVRI_FUZZ=ON >/dev/null
# Several targets may be started at once: one build at a time.
flock build-fuzz/.build-lock cmake --build build-fuzz --target "${target}_fuzzer" -j"${KAVRI_JOBS:-4}" >build-fuzz/build.log 2>&1 || { tail -30 build-fuzz/build.log; exit 1; }

corpus="$root/build-fuzz/corpus/$target" findings="$root/build-fuzz/findings/$target"
mkdir -p "$corpus" "$findings"
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
dictionary=()
[ -f "fuzz/$target.dict" ] && dictionary=("-dict=$root/fuzz/$target.dict")
# stdout and stderr of the target are closed (kavri prints a line per file); reports still show.
log="$root/build-fuzz/$target.log"
# Scratch files of the target (archive_read extracts into a directory there), gone afterwards.
export TMPDIR="$root/build-fuzz/tmp/$target"
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
set +e
"$binary" "$corpus" "${seeds[@]}" "${dictionary[@]}" -max_total_time="$seconds" -close_fd_mask=3 \
  -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$@" >"$log" 2>&1
status=$?
set -e
rm -rf "$TMPDIR"
# The crash report if there is one, the last progress line and the final statistics.
grep -v '^#[0-9]' "$log" | grep -v '^INFO:' || true
grep '^#[0-9]' "$log" | tail -1
if ls "$findings" | grep -q .; then
  echo "findings in $findings:"
  ls -l "$findings"
fi
exit "$status"
