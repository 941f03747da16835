#!/usr/bin/env bash
# Cross-builds the Windows console program for i686 (build-win32/) and x86_64 (build-win64/)
# with Debian's mingw-w64. The unit tests are not part of these builds.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-4}
for target in i686:build-win32 x86_64:build-win64; do
  arch=${target%%:*}
  dir=${target#*:}
  if ! command -v "$arch-w64-mingw32-g++" >/dev/null; then
    echo "$arch-w64-mingw32-g++ not found; install g++-mingw-w64-${arch//_/-}" >&2
    exit 1
  fi
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release -DKAVRI_TESTS=OFF
  cmake --build "$dir" -j"$jobs"
  echo "built $dir/kavri.exe"
done
