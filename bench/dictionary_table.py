#!/usr/bin/env python3
"""What the word lists beside kavri gain on English texts.

Usage: bench/dictionary_table.py [--kavri build/kavri] [--dictionaries dictionaries] [--options 0,5] [--jobs 4] [TEXT...]
Without TEXT: every file of bench/english/ (bench/make_english_texts.sh) and the two texts of
bench/corpus/ (licenses.txt, stl_headers.h), the rows of the table in dictionaries/SOURCES.md. Each text is archived alone at each option three times: with no dictionary, with the
first pair (vyk-en.dic and vyk-short-en.dic) and with every vyk-*.dic shipped. Every archive is read
back in compare mode. Prints a Markdown table of sizes in bytes and the gains against no dictionary.
"""
import argparse
import concurrent.futures
import glob
import os
import shutil
import subprocess
import sys
import tempfile

FIRST_PAIR = ("vyk-en.dic", "vyk-short-en.dic")
CORPUS_TEXTS = ("licenses.txt", "stl_headers.h")


def install(kavri, root, dictionaries):
    """A copy of kavri with the given dictionary files beside it, in its own folder."""
    os.makedirs(os.path.join(root, "Lexavorn"))
    shutil.copy(kavri, os.path.join(root, "kavri"))
    for path in dictionaries:
        shutil.copy(path, os.path.join(root, "Lexavorn"))
    return os.path.join(root, "kavri")


def archive_size(binary, text, option):
    with tempfile.TemporaryDirectory() as work:
        name = os.path.basename(text)
        shutil.copy(text, os.path.join(work, name))
        for args in ([f"-{option}", "a.kv", name], ["a.kv"]):
            result = subprocess.run([binary] + args, cwd=work, stdin=subprocess.DEVNULL, capture_output=True)
            if result.returncode != 0:
                sys.exit(f"{binary} {' '.join(args)} failed on {name}: {result.stderr.decode(errors='replace')[-300:]}")
        if b"identical" not in result.stdout:
            sys.exit(f"{binary}: {name} did not compare identical")
        return os.path.getsize(os.path.join(work, "a.kv"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--kavri", default=os.path.join(here, "..", "build", "kavri"))
    parser.add_argument("--dictionaries", default=os.path.join(here, "..", "dictionaries"))
    parser.add_argument("--options", default="0,5")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("texts", nargs="*")
    args = parser.parse_args()
    texts = args.texts or sorted(glob.glob(os.path.join(here, "english", "*"))) + \
        [p for p in (os.path.join(here, "corpus", name) for name in CORPUS_TEXTS) if os.path.exists(p)]
    if not texts:
        sys.exit("no texts: run bench/make_english_texts.sh first")
    shipped = sorted(glob.glob(os.path.join(args.dictionaries, "vyk-*.dic")))
    pair = [p for p in shipped if os.path.basename(p) in FIRST_PAIR]
    if len(pair) != 2:
        sys.exit(f"{args.dictionaries} lacks {' or '.join(FIRST_PAIR)}")
    options = args.options.split(",")
    setups = [("none", []), ("pair", pair), ("all", shipped)]

    with tempfile.TemporaryDirectory() as root:
        binaries = {label: install(os.path.abspath(args.kavri), os.path.join(root, label), files)
                    for label, files in setups}
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for text in texts:
                for option in options:
                    for label, _ in setups:
                        jobs[(text, option, label)] = pool.submit(archive_size, binaries[label], text, option)
        sizes = {key: job.result() for key, job in jobs.items()}

    print(f"Shipped: {', '.join(os.path.basename(p) for p in shipped)}\n")
    header = "| Text | Bytes |"
    rule = "|---|---:|"
    for option in options:
        header += f" -{option} none | -{option} pair | -{option} all | gain pair | gain all |"
        rule += "---:|---:|---:|---:|---:|"
    print(header)
    print(rule)
    for text in texts:
        row = f"| {os.path.basename(text)} | {os.path.getsize(text):,} |"
        for option in options:
            none, with_pair, with_all = (sizes[(text, option, label)] for label, _ in setups)
            row += f" {none:,} | {with_pair:,} | {with_all:,} | {100 * (none - with_pair) / none:.2f} % |" \
                   f" {100 * (none - with_all) / none:.2f} % |"
        print(row)


if __name__ == "__main__":
    main()
