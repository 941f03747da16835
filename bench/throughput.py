#!/usr/bin/env python3
"""Compression and extraction throughput and peak memory of kavri over a set of files.

Usage: bench/throughput.py [--kavri build/kavri] [--baseline OTHER_KAVRI] [--repeat N] [--options 0,1,5] FILE...
Each file is stored alone in a fresh archive, extracted again and compared; the figures are
printed per file and in total. Throughput is in KB/s of original data; RSS is the process's peak
resident size beside the model memory kavri reports.

With --baseline, the other build runs on every file too, alternating with the first, and the
speed-ups (baseline time / kavri time) are printed; its archives must be identical. --repeat N
takes the best of N runs of each, which steadies the figures on a busy machine.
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


def measure(kavri, option, path, repeat):
    """Best compression and extraction times, peak RSS, reported memory and the archive bytes."""
    best_c, best_d, rss, reported, archive = None, None, 0, 0, b""
    name = os.path.basename(path)
    for _ in range(repeat):
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(path, os.path.join(work, name))
            c_time, c_rss, reported = run([kavri, f"-{option}", "a.kv", name], work)
            with open(os.path.join(work, "a.kv"), "rb") as f:
                archive = f.read()
            out = os.path.join(work, "out")
            os.mkdir(out)
            d_time, d_rss, _ = run([kavri, os.path.join(work, "a.kv")], out)
            with open(path, "rb") as a, open(os.path.join(out, name), "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"{name}: extracted file differs at option {option} ({kavri})")
        best_c = c_time if best_c is None else min(best_c, c_time)
        best_d = d_time if best_d is None else min(best_d, d_time)
        rss = max(rss, c_rss, d_rss)
    return best_c, best_d, rss, reported, archive


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kavri", default=os.path.join(os.path.dirname(__file__), "..", "build", "kavri"))
    parser.add_argument("--baseline")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--options", default="0,1,5")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    kavri = os.path.abspath(args.kavri)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    extra = f" {'c x':>6} {'d x':>6}" if baseline else ""
    print(f"{'file':28} {'opt':>3} {'size':>10} {'packed':>10} {'bpc':>6} {'c KB/s':>8} {'d KB/s':>8} {'RSS MB':>7} {'report MB':>9}{extra}")
    for option in args.options.split(","):
        totals = [0, 0, 0.0, 0.0, 0.0, 0.0]
        for path in args.files:
            size = os.path.getsize(path)
            name = os.path.basename(path)
            ratios = ""
            if baseline:
                base_c, base_d, _, _, base_archive = measure(baseline, option, path, args.repeat)
            c_time, d_time, rss, reported, archive = measure(kavri, option, path, args.repeat)
            packed = len(archive)
            if baseline:
                if archive != base_archive:
                    sys.exit(f"{name}: archives of the two builds differ at option {option}")
                totals[4] += base_c
                totals[5] += base_d
                ratios = f" {base_c / c_time:6.2f} {base_d / d_time:6.2f}"
            totals[0] += size
            totals[1] += packed
            totals[2] += c_time
            totals[3] += d_time
            print(f"{name[:28]:28} {option:>3} {size:>10} {packed:>10} {packed * 8 / max(size, 1):6.3f} "
                  f"{size / 1024 / c_time:8.1f} {size / 1024 / d_time:8.1f} {rss / 2**20:7.1f} {reported / 2**20:9.1f}{ratios}",
                  flush=True)
        ratios = f" {'':7} {'':9} {totals[4] / totals[2]:6.2f} {totals[5] / totals[3]:6.2f}" if baseline else ""
        print(f"{'TOTAL':28} {option:>3} {totals[0]:>10} {totals[1]:>10} {totals[1] * 8 / max(totals[0], 1):6.3f} "
              f"{totals[0] / 1024 / totals[2]:8.1f} {totals[0] / 1024 / totals[3]:8.1f}{ratios}", flush=True)


if __name__ == "__main__":
    main()
