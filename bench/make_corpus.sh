#!/usr/bin/env bash
# Assembles the benchmark corpus in bench/corpus/ from Debian packages (downloaded, not installed)
# and files of the base system. Nothing here is committed; run it once per machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
cd "$work"

# shellcheck source=fetch_package.sh
source "$here/fetch_package.sh"

command -v djpeg >/dev/null || apt-get install -y libjpeg-turbo-progs >/dev/null

fetch python3-sklearn                    # two real baseline JPEG photos
fetch gcc-mingw-w64-i686-win32-runtime   # 32-bit x86 DLLs
images=root/usr/lib/python3/dist-packages/sklearn/datasets/images
cp "$images/china.jpg" "$images/flower.jpg" "$corpus/"
cp "$(find root -name 'libgcc_s_dw2-1.dll' | head -n 1)" "$(find root -name 'libssp-0.dll' | head -n 1)" "$corpus/"

# English prose: the licence texts of the base system.
cat /usr/share/common-licenses/{GPL-3,LGPL-2.1,Apache-2.0,GFDL-1.3,MPL-2.0} > "$corpus/licenses.txt"
# Source code: the C++ standard library headers.
cat /usr/include/c++/12/bits/stl_*.h > "$corpus/stl_headers.h"

# A 24-bit BMP with a 54-byte header and a 1-bit image of 1728-pixel rows (216 bytes, no header).
djpeg -bmp "$images/flower.jpg" > "$corpus/flower.bmp"
djpeg -grayscale -pnm "$images/china.jpg" > china.pgm
python3 - china.pgm "$corpus/china-1728.raw" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)  # P5 width height maxval pixels
width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
out_width, out_height = 1728, 1728 * height // width
rows = bytearray()
for y in range(out_height):
    source = pixels[(y * height // out_height) * width:][:width]
    bits = [source[x * width // out_width] < 128 for x in range(out_width)]
    rows += bytes(sum(bits[i + k] << (7 - k) for k in range(8)) for i in range(0, out_width, 8))
open(sys.argv[2], "wb").write(rows)
PY

# Fixed-length records: the services table as 64-byte records.
python3 - "$corpus/services.rec" <<'PY'
import sys
rows = []
for line in open("/etc/services", encoding="utf-8", errors="replace"):
    fields = line.split("#")[0].split()
    if len(fields) >= 2:
        port, proto = fields[1].split("/")
        rows.append(f"{fields[0][:23]:<24}{int(port):>8}{proto:<8}{' '.join(fields[2:])[:24]:<24}".encode())
open(sys.argv[1], "wb").write(b"".join(rows * 8))
PY

# Already compressed data.
cp /usr/share/doc/libmpfr6/changelog.gz "$corpus/changelog.gz"
ls -l "$corpus"
