#!/usr/bin/env python3
"""Compression and extraction throughput and peak memory of kavri over a set of files.

Usage: bench/throughput.py [--kavri build/kavri] [--options 0,1,5] FILE...
Each file is stored alone in a fresh archive, extracted again and compared; the figures are
printed per file and in total. Throughput is in KB/s of original data; RSS is the process's peak
resident size beside the model memory kavri reports.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def run(command, cwd):
    start = time.monotonic()
    # Through /usr/bin/time: a child forked straight from Python would count Python's pages in its peak.
    process = subprocess.Popen(["/usr/bin/time", "-f", "peak-rss-kb %M"] + command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, _ = os.wait4(process.pid, 0)
    peak = re.search(rb"peak-rss-kb (\d+)", err)
    elapsed = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed: {err.decode(errors='replace')}")
    reported = re.search(rb"memory (\d+) bytes", out)
    return elapsed, int(peak.group(1)) * 1024 if peak else 0, int(reported.group(1)) if reported else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kavri", default=os.path.join(os.path.dirname(__file__), "..", "build", "kavri"))
    parser.add_argument("--options", default="0,1,5")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    kavri = os.path.abspath(args.kavri)
    print(f"{'file':28} {'opt':>3} {'size':>10} {'packed':>10} {'bpc':>6} {'c KB/s':>8} {'d KB/s':>8} {'RSS MB':>7} {'report MB':>9}")
    for option in args.options.split(","):
        totals = [0, 0, 0.0, 0.0]
        for path in args.files:
            size = os.path.getsize(path)
            with tempfile.TemporaryDirectory() as work:
                name = os.path.basename(path)
                shutil.copy(path, os.path.join(work, name))
                c_time, rss, reported = run([kavri, f"-{option}", "a.kv", name], work)
                packed = os.path.getsize(os.path.join(work, "a.kv"))
                out = os.path.join(work, "out")
                os.mkdir(out)
                d_time, d_rss, _ = run([kavri, os.path.join(work, "a.kv")], out)
                with open(path, "rb") as a, open(os.path.join(out, name), "rb") as b:
                    if a.read() != b.read():
                        sys.exit(f"{name}: extracted file differs at option {option}")
            totals[0] += size
            totals[1] += packed
            totals[2] += c_time
            totals[3] += d_time
            print(f"{name[:28]:28} {option:>3} {size:>10} {packed:>10} {packed * 8 / max(size, 1):6.3f} "
                  f"{size / 1024 / c_time:8.1f} {size / 1024 / d_time:8.1f} {max(rss, d_rss) / 2**20:7.1f} {reported / 2**20:9.1f}")
        print(f"{'TOTAL':28} {option:>3} {totals[0]:>10} {totals[1]:>10} {totals[1] * 8 / max(totals[0], 1):6.3f} "
              f"{totals[0] / 1024 / totals[2]:8.1f} {totals[0] / 1024 / totals[3]:8.1f}")


if __name__ == "__main__":
    main()
