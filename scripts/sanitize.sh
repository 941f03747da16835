#!/usr/bin/env bash
# Builds the program and the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-sanitize/ and runs every test. A report from the test binary or from any kavri run it
# starts fails the run, also where the test itself would have passed.
# Usage: scripts/sanitize.sh [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRI_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"${KAVRI_JOBS:-4}"

reports="$root/build-sanitize/reports"
rm -rf "$reports" && mkdir -p "$reports"
common="halt_on_error=1:exitcode=99:log_path=$reports/report"
export ASAN_OPTIONS="$common:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$common:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
status=0
./build-sanitize/kavri_tests --gtest_filter="${1:-*}" || status=$?
if compgen -G "$reports/report*" >/dev/null; then
  cat "$reports"/report* >&2
  echo "sanitizer reports: $(ls "$reports" | wc -l), see $reports" >&2
  exit 1
fi
exit "$status"
