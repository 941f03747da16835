#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from small synthetic files.

Usage: fuzz/make_seeds.py KAVRI_BINARY [JPEG files...]
The archive seeds are made by the given kavri binary (option 0, as the archive target reads them),
run beside the test dictionaries so that text is stored transformed; rerun this after a format
change. JPEG files given are added as they are. The text_decode seeds named stream_* are streams of
the text transform's encoder and are kept as they are; this writes the round-trip ones.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
corpus = os.path.join(here, "corpus")
x86_sample = os.path.join(here, "..", "tests", "filter", "fixtures", "x86_sample.bin")
dictionaries = os.path.join(here, "..", "tests", "text", "fixtures", "dictionaries")
harbour = os.path.join(here, "..", "tests", "text", "fixtures", "harbour.txt")


def text():
    rng = random.Random(1)
    words = "the harbour boat north wind rope sail tide island light keeper evening".split()
    lines = []
    for i in range(40):
        lines.append(" ".join(rng.choice(words) for _ in range(8)).capitalize() + ".")
    return ("\r\n".join(lines) + "\r\n").encode()


def bmp(width=8, height=6):
    pixels = bytes((x * 30 + y * 7 + c * 50) & 255 for y in range(height) for x in range(width) for c in range(3))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + info + pixels


def tiff(width=16, height=16):
    # Little-endian, first directory at 8; the last entry is one the detector never reads.
    entries = [(256, 3, 1, width), (257, 3, 1, height), (259, 3, 1, 1), (277, 3, 1, 1), (273, 4, 1, 204), (305, 2, 1, 0)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries) + struct.pack("<I", 0)
    head = b"II*\x00" + struct.pack("<I", 8) + ifd
    head += bytes(204 - len(head))
    return head + bytes((x * 9 + y * 13) & 255 for y in range(height) for x in range(width))


def records(count=40, length=24):
    out = b""
    for i in range(count):
        out += struct.pack("<I", i) + f"item{i:04d}".encode().ljust(12, b" ") + struct.pack("<Hh", i * 3, -i) + b"\r\n\x00\x00"
    return out[: count * length]


def bilevel(rows=12):
    return b"".join(bytes((0xFF if (x // 8 + y // 3) % 2 else 0x00) for x in range(216)) for y in range(rows))


def write(target, name, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)


def main():
    program = tempfile.mkdtemp()
    kavri = os.path.join(program, "kavri")
    shutil.copy(sys.argv[1], kavri)
    shutil.copytree(dictionaries, os.path.join(program, "Lexavorn"))
    jpegs = {os.path.basename(p): open(p, "rb").read() for p in sys.argv[2:]}
    x86 = open(x86_sample, "rb").read()
    files = {"notes.txt": text(), "harbour.txt": open(harbour, "rb").read()[:1200],
             "mixed.bin": text()[:300] + random.Random(3).randbytes(200) + text()[300:600], "prog.exe": x86, "picture.bmp": bmp(), "scan.tif": tiff(),
             "table.dat": records(), "fax.raw": bilevel(), "noise.bin": random.Random(2).randbytes(600), **jpegs}
    for target in ("predictor", "x86_decode", "archive_read"):
        shutil.rmtree(os.path.join(corpus, target), ignore_errors=True)

    # predictor: the type byte's low two bits, then the stream.
    for name, data in files.items():
        write("predictor", name, bytes([1 if name.endswith(".exe") else 0]) + data)

    # x86_decode: how many bytes to restore (big-endian 16 bits), then the stream; a stream's
    # header is n and the conversion limit, both big-endian.
    write("x86_decode", "sample", struct.pack(">H", len(x86)) + struct.pack(">II", len(x86), len(x86)) + x86)
    write("x86_decode", "limit_before_start", struct.pack(">HII", 64, 64, 0xFFFFFFFF) + x86[:64])
    write("x86_decode", "short_header", struct.pack(">H", 40) + struct.pack(">II", 1 << 30, 12) + x86[:16])

    # archive_read: archives without their first line. Names aim at what the harness lays out
    # (an existing file, a symbolic link) and outside the extraction directory.
    with tempfile.TemporaryDirectory() as work:
        for name, data in files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)

        def archive(seed, names):
            path = os.path.join(work, seed + ".kv")
            subprocess.run([kavri, "-0", path] + names, cwd=work, check=True, capture_output=True)
            data = open(path, "rb").read()
            return data[data.index(b"\n") + 1 :]

        write("archive_read", "several", archive("several", ["notes.txt", "noise.bin", "prog.exe"]))
        write("archive_read", "text", archive("text", ["harbour.txt", "mixed.bin"]))
        write("archive_read", "images", archive("images", ["picture.bmp", "scan.tif", "fax.raw"] + list(jpegs)))
        one = archive("one", ["notes.txt"])
        payload = one[one.index(b"\x1a") :]
        size = len(files["notes.txt"])
        for seed, name in [("existing", "existing"), ("through_link", "link/x"), ("climbs", "../up"),
                           ("absolute", "/tmp/kavri-fuzz-absolute"), ("nested", "sub/dir/f"), ("no_tab", None)]:
            line = f"{size}" if name is None else f"{size}\t{name}"
            write("archive_read", seed, line.encode() + b"\r\n" + payload)
        write("archive_read", "sizes", b"99999999999\tx\r\n-5\ty\r\n\x1a" + payload[1:])

    # text_decode: first byte 1, then a file for the whole transform.
    for name in ("notes.txt", "harbour.txt", "mixed.bin"):
        write("text_decode", "roundtrip_" + name, b"\x01" + files[name])
    shutil.rmtree(program)


main()
