#!/usr/bin/env python3
"""kavri beside the archivers users would pick instead, measured in one run.

Usage: bench/compare.py [--kavri build/kavri] [--options 0,3,5,8] [--corpus bench/corpus] [--skip-others]
For every file of the corpus and every tool: compressed size, bits per byte, compression and
extraction time and peak resident memory; then the totals. Every tool's output is extracted again
and compared with the original. Tools that are not installed are left out (bench/make_corpus.sh
installs none of them; apt-get install xz-utils zstd bzip2 7zip zpaq).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def timed(command, cwd, stdout=None):
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "peak-rss-kb %M"] + command, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')[-500:]}")
    peak = re.findall(rb"peak-rss-kb (\d+)", result.stderr)
    return elapsed, int(peak[-1]) * 1024 if peak else 0


def kavri_tool(binary, option):
    def run(work, name):
        c = timed([binary, f"-{option}", "a.kv", name], work)
        os.mkdir(os.path.join(work, "x"))
        d = timed([binary, "../a.kv"], os.path.join(work, "x"))
        return os.path.join(work, "a.kv"), os.path.join(work, "x", name), c, d
    return f"kavri -{option}", run


def stream_tool(label, compress, decompress):
    def run(work, name):
        packed = os.path.join(work, name + ".pack")
        restored = os.path.join(work, name + ".out")
        with open(packed, "wb") as out:
            c = timed(compress + [name], work, stdout=out)
        with open(restored, "wb") as out:
            d = timed(decompress + [packed], work, stdout=out)
        return packed, restored, c, d
    return label, run


def seven_zip(binary):
    def run(work, name):
        c = timed([binary, "a", "-bd", "-m0=PPMd", "-mx=9", "a.7z", name], work)
        os.mkdir(os.path.join(work, "x"))
        d = timed([binary, "x", "-bd", "-ox", "a.7z"], work)
        return os.path.join(work, "a.7z"), os.path.join(work, "x", name), c, d
    return "7z PPMd -mx9", run


def zpaq(binary):
    def run(work, name):
        c = timed([binary, "a", "a.zpaq", name, "-m5"], work)
        os.mkdir(os.path.join(work, "x"))
        d = timed([binary, "x", "../a.zpaq"], os.path.join(work, "x"))
        return os.path.join(work, "a.zpaq"), os.path.join(work, "x", name), c, d
    return "zpaq -m5", run


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--kavri", default=os.path.join(here, "..", "build", "kavri"))
    parser.add_argument("--options", default="0,3,5,8")
    parser.add_argument("--corpus", default=os.path.join(here, "corpus"))
    parser.add_argument("--skip-others", action="store_true")
    args = parser.parse_args()
    files = sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus))
    tools = [kavri_tool(os.path.abspath(args.kavri), o) for o in args.options.split(",")]
    if not args.skip_others:
        if shutil.which("xz"): tools.append(stream_tool("xz -9e", ["xz", "-9e", "-c"], ["xz", "-dc"]))
        if shutil.which("zstd"): tools.append(stream_tool("zstd -22", ["zstd", "--ultra", "-22", "-c", "-q"], ["zstd", "-dc", "-q"]))
        if shutil.which("bzip2"): tools.append(stream_tool("bzip2 -9", ["bzip2", "-9", "-c"], ["bzip2", "-dc"]))
        for name in ("7z", "7zz", "7za"):
            if shutil.which(name):
                tools.append(seven_zip(name))
                break
        if shutil.which("zpaq"): tools.append(zpaq("zpaq"))

    print(f"{'file':22} {'tool':14} {'size':>9} {'packed':>9} {'bpc':>6} {'comp s':>7} {'ext s':>7} {'c MB':>7} {'d MB':>7}")
    totals = {}
    for path in files:
        name = os.path.basename(path)
        size = os.path.getsize(path)
        for label, run in tools:
            with tempfile.TemporaryDirectory() as work:
                shutil.copy(path, os.path.join(work, name))
                packed, restored, (c_time, c_mem), (d_time, d_mem) = run(work, name)
                with open(path, "rb") as a, open(restored, "rb") as b:
                    if a.read() != b.read():
                        sys.exit(f"{label}: {name} did not restore exactly")
                packed_size = os.path.getsize(packed)
            t = totals.setdefault(label, [0, 0, 0.0, 0.0, 0, 0])
            t[0] += size; t[1] += packed_size; t[2] += c_time; t[3] += d_time
            t[4] = max(t[4], c_mem); t[5] = max(t[5], d_mem)
            print(f"{name[:22]:22} {label:14} {size:>9} {packed_size:>9} {packed_size * 8 / max(size, 1):6.3f} "
                  f"{c_time:7.2f} {d_time:7.2f} {c_mem / 2**20:7.1f} {d_mem / 2**20:7.1f}", flush=True)
    print()
    print(f"{'TOTAL':22} {'tool':14} {'size':>9} {'packed':>9} {'bpc':>6} {'comp s':>7} {'ext s':>7} {'c KB/s':>7} {'d KB/s':>7} {'peak MB':>7}")
    for label, (size, packed, c_time, d_time, c_mem, d_mem) in totals.items():
        print(f"{'':22} {label:14} {size:>9} {packed:>9} {packed * 8 / size:6.3f} {c_time:7.2f} {d_time:7.2f} "
              f"{size / 1024 / c_time:7.1f} {size / 1024 / d_time:7.1f} {max(c_mem, d_mem) / 2**20:7.1f}")


if __name__ == "__main__":
    main()
