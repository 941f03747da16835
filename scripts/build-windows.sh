#!/usr/bin/env bash
# Cross-builds the Windows console program for i686 (build-win32/) and x86_64 (build-win64/)
# with Debian's mingw-w64, linked statically. With --tests it also builds the unit tests for
# Windows (build-win32-tests/, build-win64-tests/), compiling GoogleTest from /usr/src/googletest.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=false
case "${1:-}" in
  "") ;;
  --tests) tests=true ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
jobs=${JOBS:-4}
for target in i686:build-win32 x86_64:build-win64; do
  arch=${target%%:*}
  dir=${target#*:}
  toolchain=$PWD/cmake/mingw-$arch.cmake
  if ! command -v "$arch-w64-mingw32-g++-posix" >/dev/null; then
    echo "$arch-w64-mingw32-g++-posix not found; install g++-mingw-w64-${arch//_/-}" >&2
    exit 1
  fi
  # A build directory configured with the win32 thread model (no std::thread) starts afresh.
  if grep -qE -- '-(g\+\+|gcc-ar)-win32$' "$dir/CMakeCache.txt" 2>/dev/null; then rm -rf "$dir"; fi
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DKAVRI_TESTS=OFF \
    -DKAVRI_MINGW_THREADS=posix
  cmake --build "$dir" -j"$jobs"
  echo "built $dir/kavri.exe"
  if $tests; then
    cmake -S cmake/windows-unit-tests -B "$dir-tests" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DKAVRI_MINGW_THREADS=posix -DCMAKE_BUILD_TYPE=Release
    cmake --build "$dir-tests" -j"$jobs"
    echo "built $dir-tests/kavri_tests.exe"
  fi
done
