#!/usr/bin/env python3
"""kavri -5 and -0 beside zpaq -m5 on the whole benchmark corpus, in one run, both directions.

Usage: bench/side_by_side.py [--kavri build/kavri] [--baseline OTHER_KAVRI] [--rounds N]
                             [--corpus bench/corpus] [--out bench/results] [--no-plot]

1. Side by side: kavri -5, kavri -0 and zpaq -m5 each store the whole corpus in one archive and
   extract it again, round after round in turn; every restored file is compared. Printed: wall
   and CPU time (user + system) of each direction, the best of the rounds, and kavri's ratio to
   zpaq from the same run (above 1 means kavri is slower).
2. With --baseline: kavri and the baseline build alternate at -0 and -5; their archives must be
   identical (their integrity records aside, so that a baseline from before the record can be
   measured). Printed: the baseline's time over kavri's (the speed-up), both directions.
3. The picture: archive bytes against compression time (log scale) for kavri -0 to -8 and every
   peer (xz, zstd, bzip2, 7-Zip PPMd, zpaq -m1 to -m5), written as
   OUT/size_vs_time.svg beside the table OUT/size_vs_time.txt. It needs python3-matplotlib from
   Debian (installed with apt-get when missing; the table alone where that fails).
The peers' archives hold a tar of the corpus where the tool packs one stream. Missing peers are
installed first from Debian's packages, where apt-get is there.
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def timed(command, cwd, stdout=None):
    """Runs command; returns wall and CPU seconds (the child's user + system time)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout or subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')[-500:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def same_files(corpus, names, restored_dir):
    for name in names:
        with open(os.path.join(corpus, name), "rb") as a, open(os.path.join(restored_dir, name), "rb") as b:
            if a.read() != b.read():
                return False
    return True


class Archiver:
    """One tool at one setting: pack(work) -> archive path, unpack(work, archive) -> restored dir."""

    def __init__(self, label, pack, unpack):
        self.label, self.pack, self.unpack = label, pack, unpack


def kavri(binary, option, label=None):
    def pack(work, corpus, names):
        archive = os.path.join(work, "a.kv")
        return archive, timed([binary, f"-{option}", archive] + names, corpus)

    def unpack(work, archive):
        out = os.path.join(work, "x")
        os.mkdir(out)
        return out, timed([binary, archive], out)
    return Archiver(label or f"kavri -{option}", pack, unpack)


def zpaq(option):
    def pack(work, corpus, names):
        archive = os.path.join(work, "a.zpaq")
        return archive, timed(["zpaq", "a", archive] + names + [f"-m{option}"], corpus)

    def unpack(work, archive):
        out = os.path.join(work, "x")
        os.mkdir(out)
        return out, timed(["zpaq", "x", archive], out)
    return Archiver(f"zpaq -m{option}", pack, unpack)


def stream(label, compress, decompress):
    def pack(work, corpus, names):
        tar = os.path.join(work, "corpus.tar")
        with tarfile.open(tar, "w") as t:
            for name in names:
                t.add(os.path.join(corpus, name), arcname=name)
        archive = os.path.join(work, "a.pack")
        with open(archive, "wb") as out:
            result = timed(compress + [tar], work, stdout=out)
        os.remove(tar)
        return archive, result

    def unpack(work, archive):
        out = os.path.join(work, "x")
        os.mkdir(out)
        tar = os.path.join(work, "restored.tar")
        with open(tar, "wb") as f:
            result = timed(decompress + [archive], work, stdout=f)
        with tarfile.open(tar) as t:
            t.extractall(out)
        return out, result
    return Archiver(label, pack, unpack)


def seven_zip(binary):
    def pack(work, corpus, names):
        archive = os.path.join(work, "a.7z")
        return archive, timed([binary, "a", "-bd", "-m0=PPMd", "-mx=9", archive] + names, corpus)

    def unpack(work, archive):
        out = os.path.join(work, "x")
        os.mkdir(out)
        return out, timed([binary, "x", "-bd", "-o" + out, archive], work)
    return Archiver("7z PPMd -mx9", pack, unpack)


def run_once(tool, corpus, names):
    """Packs and unpacks the corpus; returns (bytes, archive contents, (wall, cpu) both ways)."""
    with tempfile.TemporaryDirectory() as work:
        archive, packed = tool.pack(work, corpus, names)
        size = os.path.getsize(archive)
        with open(archive, "rb") as f:
            contents = f.read()
        out, unpacked = tool.unpack(work, archive)
        if not same_files(corpus, names, out):
            sys.exit(f"{tool.label}: the corpus did not restore exactly")
    return size, contents, packed, unpacked


def payload(archive):
    """The archive without the integrity record after its flush byte, if it ends in one, so that a
    baseline built before the record compares equal."""
    length = int.from_bytes(archive[-4:], "big") if len(archive) >= 4 else 0
    if 7 <= length <= len(archive) and archive[-length:][:7] == b"\xff\xff\xffKVIR":
        return archive[:-length]
    return archive


def best(a, b):
    return b if a is None else (min(a[0], b[0]), min(a[1], b[1]))


def side_by_side(binary, corpus, names, rounds):
    tools = [kavri(binary, 5), kavri(binary, 0), zpaq(5)]
    results = {t.label: [0, None, None] for t in tools}
    for _ in range(rounds):
        for t in tools:
            size, _, packed, unpacked = run_once(t, corpus, names)
            r = results[t.label]
            r[0], r[1], r[2] = size, best(r[1], packed), best(r[2], unpacked)
    total = sum(os.path.getsize(os.path.join(corpus, n)) for n in names)
    print(f"Side by side, {len(names)} files, {total} bytes, best of {rounds} round(s) in turn")
    print(f"{'tool':12} {'bytes':>10} {'c wall s':>9} {'c cpu s':>8} {'d wall s':>9} {'d cpu s':>8} "
          f"{'c wall/zpaq':>11} {'d wall/zpaq':>11} {'c cpu/zpaq':>10} {'d cpu/zpaq':>10}")
    z = results["zpaq -m5"]
    for label, (size, c, d) in results.items():
        print(f"{label:12} {size:>10} {c[0]:9.2f} {c[1]:8.2f} {d[0]:9.2f} {d[1]:8.2f} "
              f"{c[0] / z[1][0]:11.2f} {d[0] / z[2][0]:11.2f} {c[1] / z[1][1]:10.2f} {d[1] / z[2][1]:10.2f}")
    print()


def against_baseline(binary, baseline, corpus, names, rounds):
    print(f"Speed-up over {baseline} (baseline time / kavri time), alternating, best of {rounds}")
    print(f"{'option':>6} {'c base s':>9} {'c new s':>8} {'c x':>6} {'d base s':>9} {'d new s':>8} {'d x':>6}")
    for option in (0, 5):
        new, old = kavri(binary, option), kavri(baseline, option)
        bc = bd = nc = nd = None
        for _ in range(rounds):
            _, base_archive, c, d = run_once(old, corpus, names)
            bc, bd = best(bc, c), best(bd, d)
            _, archive, c, d = run_once(new, corpus, names)
            nc, nd = best(nc, c), best(nd, d)
            if payload(archive) != payload(base_archive):
                sys.exit(f"the archive payloads of the two builds differ at -{option}")
        print(f"{option:>6} {bc[0]:9.2f} {nc[0]:8.2f} {bc[0] / nc[0]:6.2f} {bd[0]:9.2f} {nd[0]:8.2f} {bd[0] / nd[0]:6.2f}")
    print()


PLOT = r"""
import sys
import matplotlib
matplotlib.use("svg")
import matplotlib.pyplot as plt
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if not line.startswith("#")]
fig, ax = plt.subplots(figsize=(8, 5))
for label, size, seconds in rows:
    kavri = label.startswith("kavri")
    ax.scatter(float(seconds), int(size), color="tab:red" if kavri else "tab:blue", zorder=3)
    ax.annotate(label, (float(seconds), int(size)), textcoords="offset points", xytext=(5, 4), fontsize=8)
ax.set_xscale("log")
ax.set_xlabel("compression time, seconds (log scale)")
ax.set_ylabel("archive bytes")
ax.set_title(sys.argv[3])
ax.grid(True, which="both", alpha=0.3)
fig.tight_layout()
fig.savefig(sys.argv[2])
"""


def plot_interpreter():
    """A Python that has matplotlib: this one, Debian's, or Debian's after installing it."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import matplotlib"], capture_output=True).returncode == 0:
            return python
    if shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y", "python3-matplotlib"], capture_output=True)
        if subprocess.run(["/usr/bin/python3", "-c", "import matplotlib"], capture_output=True).returncode == 0:
            return "/usr/bin/python3"
    return None


SEVEN_ZIP = ("7z", "7zz", "7za")
PEER_PACKAGES = {"zpaq": "zpaq", "xz": "xz-utils", "zstd": "zstd", "bzip2": "bzip2"}


def install_peers():
    """Installs the missing peers from Debian's packages where apt-get is there, one package at a
    time so that one that cannot be had leaves the others."""
    if not shutil.which("apt-get"):
        return
    missing = [package for command, package in PEER_PACKAGES.items() if not shutil.which(command)]
    if not any(shutil.which(name) for name in SEVEN_ZIP):
        missing.append("7zip")
    for package in missing:
        print(f"installing {package}", flush=True)
        subprocess.run(["apt-get", "install", "-y", package], capture_output=True)


def size_against_time(binary, corpus, names, out, plot):
    tools = [kavri(binary, option) for option in range(9)]
    if shutil.which("xz"): tools.append(stream("xz -9e", ["xz", "-9e", "-c"], ["xz", "-dc"]))
    if shutil.which("zstd"): tools.append(stream("zstd -19", ["zstd", "-19", "-c", "-q"], ["zstd", "-dc", "-q"]))
    if shutil.which("bzip2"): tools.append(stream("bzip2 -9", ["bzip2", "-9", "-c"], ["bzip2", "-dc"]))
    for name in SEVEN_ZIP:
        if shutil.which(name):
            tools.append(seven_zip(name))
            break
    if shutil.which("zpaq"): tools += [zpaq(m) for m in range(1, 6)]
    os.makedirs(out, exist_ok=True)
    table = os.path.join(out, "size_vs_time.txt")
    print(f"{'tool':14} {'bytes':>10} {'c wall s':>9} {'d wall s':>9}")
    with open(table, "w") as f:
        f.write("# tool\tbytes\tcompression wall seconds (whole bench/corpus, one run each)\n")
        for t in tools:
            size, _, c, d = run_once(t, corpus, names)
            f.write(f"{t.label}\t{size}\t{c[0]:.3f}\n")
            print(f"{t.label:14} {size:>10} {c[0]:9.2f} {d[0]:9.2f}", flush=True)
    print(f"table: {table}")
    if not plot:
        return
    python = plot_interpreter()
    if not python:
        print("matplotlib is not available: no picture, the table only")
        return
    svg = os.path.join(out, "size_vs_time.svg")
    total = sum(os.path.getsize(os.path.join(corpus, n)) for n in names)
    subprocess.run([python, "-c", PLOT, table, svg, f"bench/corpus, {total} bytes"], check=True)
    print(f"picture: {svg}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kavri", default=os.path.join(HERE, "..", "build", "kavri"))
    parser.add_argument("--baseline")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--corpus", default=os.path.join(HERE, "corpus"))
    parser.add_argument("--out", default=os.path.join(HERE, "results"))
    parser.add_argument("--no-plot", action="store_true")
    args = parser.parse_args()
    install_peers()
    if not shutil.which("zpaq"):
        sys.exit("zpaq is not installed (apt-get install zpaq)")
    binary = os.path.abspath(args.kavri)
    corpus = os.path.abspath(args.corpus)
    names = sorted(os.listdir(corpus))
    side_by_side(binary, corpus, names, args.rounds)
    if args.baseline:
        against_baseline(binary, os.path.abspath(args.baseline), corpus, names, args.rounds)
    size_against_time(binary, corpus, names, args.out, not args.no_plot)


if __name__ == "__main__":
    main()
