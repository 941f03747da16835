#!/usr/bin/env bash
# End-to-end checks of the x86_64 Windows build under wine64, and of archive compatibility with
# the Linux build: both must write the same archive bytes for the same files, and each must
# extract the other's archive exactly. Build both first:
#   cmake -S . -B build && cmake --build build -j4 && scripts/build-windows.sh
# When build-win64-tests/ exists (scripts/build-windows.sh --tests) its unit tests run first.
# KAVRI_WINDOWS, KAVRI_LINUX and KAVRI_WINE override the programs; WINEPREFIX defaults to one
# under /tmp. The i686 build runs the same checks under wine32 (see the README's Windows section):
#   KAVRI_WINDOWS=build-win32/kavri.exe KAVRI_WINE=/usr/lib/wine/wine scripts/test-windows.sh
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
windows=${KAVRI_WINDOWS:-$root/build-win64/kavri.exe}
linux=${KAVRI_LINUX:-$root/build/kavri}
wine=${KAVRI_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
unit_tests=$(realpath -m "${windows%/*}-tests/kavri_tests.exe")  # run from elsewhere below
export WINEPREFIX=${WINEPREFIX:-/tmp/kavri-wine-$(id -u)}
export WINEDEBUG=-all

for program in "$windows" "$linux" "$wine"; do
  if [ ! -x "$program" ]; then
    echo "missing $program (see the comment at the top of $0)" >&2
    exit 2
  fi
done
if [ ! -d "$WINEPREFIX" ]; then
  echo "preparing $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi

work=$(mktemp -d /tmp/kavri-windows-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# Both programs run from copies that have the same dictionary folder beside them, so text is
# treated alike: the project's dictionaries when there are any, else the test fixtures.
dictionaries=${KAVRI_DICTIONARIES:-$root/dictionaries}
[ -d "$dictionaries" ] || dictionaries=$root/tests/text/fixtures/dictionaries
mkdir -p "$work/bin-windows/Lexavorn" "$work/bin-linux/Lexavorn"
cp "$windows" "$work/bin-windows/kavri.exe"
cp "$linux" "$work/bin-linux/kavri"
if [ -d "$dictionaries" ]; then
  cp -R "$dictionaries"/. "$work/bin-windows/Lexavorn/"
  cp -R "$dictionaries"/. "$work/bin-linux/Lexavorn/"
fi
windows=$work/bin-windows/kavri.exe
linux=$work/bin-linux/kavri

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

# run <windows|linux> <directory> <args...>: standard input from $work/stdin; leaves the output in
# $work/out and $work/err and the exit status in $status.
run() {
  local which=$1 dir=$2
  shift 2
  if [ "$which" = windows ]; then
    (cd "$dir" && timeout 300 "$wine" "$windows" "$@" <"$work/stdin" >"$work/out" 2>"$work/err")
  else
    (cd "$dir" && "$linux" "$@" <"$work/stdin" >"$work/out" 2>"$work/err")
  fi
  status=$?
  : >"$work/stdin"
}

contains() { grep -qF -- "$2" "$1"; }
# reports <file> <name> <result>: the entry line of name ends with result, after any progress figures.
reports() { grep -qE "^[0-9]+	$2: .*$3" "$1"; }
same_file() { cmp -s "$1" "$2"; }
exit_report_last() { tail -n 2 "$work/out" | head -n 1 | grep -qE '^Time [0-9]+\.[0-9]{2} sec, memory [0-9]+ bytes$'; }
# Console output without the timings, which are the only part that may differ between runs.
timeless() { sed -E 's/ \([0-9.]+ bpc\) in .*$//; s/^Time [0-9.]+ sec, /Time sec, /' "$1"; }
# Archives of the same files hold the same bytes up to their integrity records, which keep each
# file's time and (not on Windows) permission bits.
without_record() { python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.stdout.buffer.write(d[:-int.from_bytes(d[-4:], "big")])' "$1"; }
same_archive() { [ -f "$1" ] && [ -f "$2" ] && cmp -s <(without_record "$1") <(without_record "$2"); }
same_output() { [ "$(timeless "$1")" = "$(timeless "$2")" ]; }
no_temporary_files() { ! ls "$1" | grep -qE '^kavri-(tmp|vyk|staging)-'; }
# The payload of an archive without its integrity record, to put behind a hand-made header.
stored_payload() {
  python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); d = d[:-int.from_bytes(d[-4:], "big")]; sys.stdout.buffer.write(d[d.index(b"\x1a") + 1:])' "$1"
}

# The same files for both builds: text, binary full of CR, LF and 0x1A, an x86 executable (the
# filter path with its temporary file), an empty file and a name with a space.
files=(text.txt data.bin prog.exe empty "with space.txt")
make_files() {
  mkdir -p "$1"
  {
    cat "$root/README.md"
    for i in $(seq 1 1500); do echo "line $i of the windows check, with words repeated"; done
  } >"$1/text.txt"
  python3 -c '
import random, sys
random.seed(10)
chunks = [b"\r\n", b"\n", b"\x1a", b"\r", b"\x00" * 7, bytes(random.randrange(256) for _ in range(13))]
sys.stdout.buffer.write(b"".join(random.choice(chunks) for _ in range(9000)))' >"$1/data.bin"
  head -c 120000 "$windows" >"$1/prog.exe"
  : >"$1/empty"
  printf 'spaced name\r\n' >"$1/with space.txt"
}
: >"$work/stdin"

if [ -f "$unit_tests" ]; then
  echo "== unit tests of the Windows build"
  # A hang (a lost wake leaves threads asleep) fails the check instead of stopping the script.
  (cd "$work" && timeout 900 "$wine" "$unit_tests" >"$work/unit.out" 2>&1)
  check "unit tests pass under wine" [ $? = 0 ]
  tr -d '\r' <"$work/unit.out" | grep -E '^\[ +(PASSED|FAILED|SKIPPED) +\] ' | grep -v ' ms)$' | sort -u
fi

echo "== create, compare and extract, both ways"
make_files "$work/win"
make_files "$work/lin"
for option in -0 -3; do
  run windows "$work/win" "$option" a$option.kv "${files[@]}"
  check "windows $option create exits 0" [ "$status" = 0 ]
  check "windows $option create ends with the exit report" exit_report_last
  cp "$work/out" "$work/win.out"
  check "windows $option stores the executable through the x86 filter" reports "$work/out" prog.exe "\(x86\)"
  check "windows $option stores the text through the text transform" reports "$work/out" text.txt "\(text\)"
  run linux "$work/lin" "$option" a$option.kv "${files[@]}"
  check "linux $option create exits 0" [ "$status" = 0 ]
  check "archives $option are byte-identical up to their records" same_archive "$work/win/a$option.kv" "$work/lin/a$option.kv"
  check "console output $option is identical apart from timings" same_output "$work/win.out" "$work/out"
done
check "no temporary file left behind" no_temporary_files "$work/win"

run windows "$work/win" a-0.kv
check "windows compare exits 0" [ "$status" = 0 ]
check "windows compare finds every file identical" [ "$(grep -c 'identical  $' "$work/out")" = "${#files[@]}" ]

for pair in windows:lin linux:win; do
  which=${pair%%:*}
  from=${pair#*:}
  for option in -0 -3; do
    out="$work/x-$which$option"
    mkdir -p "$out"
    run "$which" "$out" "$work/$from/a$option.kv"
    check "$which extracts the $from archive $option (exit 0)" [ "$status" = 0 ]
    for f in "${files[@]}"; do
      check "$which $option restores '$f' exactly" same_file "$work/$from/$f" "$out/$f"
    done
    check "$which $option leaves no temporary file behind" no_temporary_files "$out"
  done
done

echo "== comparison with changed files"
cp -r "$work/win" "$work/changed"
printf 'X' | dd of="$work/changed/data.bin" bs=1 seek=5 conv=notrunc 2>/dev/null
echo more >>"$work/changed/text.txt"
run windows "$work/changed" a-0.kv
check "a changed byte is reported" reports "$work/out" data.bin "differ at 5: file=88 archive="
check "a longer file is reported" reports "$work/out" text.txt "file is longer"
check "comparing leaves the files as they are" contains "$work/changed/text.txt" "more"

echo "== output names and existing files"
mkdir -p "$work/named"
printf 'keep me' >"$work/named/data.bin"
run windows "$work/named" "$work/win/a-0.kv" first data.bin
check "a given name replaces the stored one" reports "$work/out" "text.txt -> first" "extracted  $"
check "the file under the given name is exact" same_file "$work/win/text.txt" "$work/named/first"
check "an existing file is compared, not replaced" [ "$(cat "$work/named/data.bin")" = "keep me" ]
check "after the given names the stored names are used" same_file "$work/win/prog.exe" "$work/named/prog.exe"

echo "== names from standard input"
printf 'text.txt\r\ndata.bin\r\n\r\nempty\r\n' >"$work/stdin"
run windows "$work/win" s.kv
check "windows reads CR LF names until the empty line" [ "$status" = 0 ]
check "the prompt comes first" [ "$(head -n 1 "$work/out")" = "Enter names of files to compress, followed by blank line" ]
printf 'text.txt\ndata.bin\n\nempty\n' >"$work/stdin"
run linux "$work/lin" s.kv
check "names from standard input give the same archive as on linux" same_archive "$work/win/s.kv" "$work/lin/s.kv"
check "only the names before the empty line are stored" \
  [ "$(head -c 48 "$work/win/s.kv" | tr -d '\r' | head -n 3 | cut -f2 | tr '\n' ' ')" = "kavri -0 text.txt data.bin " ]
(cd "$work/win" && printf 'data.bin\n' | "$wine" "$windows" p.kv >/dev/null 2>&1)
check "names can come through a pipe" contains "$work/win/p.kv" "data.bin"
mkdir -p "$work/dir"
cp "$work/win/text.txt" "$work/win/data.bin" "$work/dir/"
(cd "$work/dir" && "$wine" cmd /c "dir /b *.txt | $(WINEDEBUG=-all "$wine" winepath -w "$windows") d.kv" >/dev/null 2>&1)
printf 'kavri -0\r\n%d\ttext.txt\r\n\x1a' "$(stat -c %s "$work/dir/text.txt")" >"$work/expected-header"
starts_with() { cmp -s -n "$(stat -c %s "$2")" "$1" "$2"; }
check "the usage line's 'dir/b | kavri archive' works in the Windows shell" starts_with "$work/dir/d.kv" "$work/expected-header"

echo "== failures"
run windows "$work/win" -x bad.kv text.txt
check "a bad option exits 1" [ "$status" = 1 ]
check "a bad option is named on standard error" [ "$(head -n 1 "$work/err")" = "Bad option -x (use -0 to -9)" ]
check "the usage follows it on standard error" contains "$work/err" "Create (the archive must not exist yet):"
check "a bad option creates no archive" [ ! -e "$work/win/bad.kv" ]
check "the exit report also ends a failed run" exit_report_last

printf 'just some text\r\n' >"$work/win/notes"
run windows "$work/win" notes text.txt
check "not an archive exits 1" [ "$status" = 1 ]
check "not an archive is reported" [ "$(cat "$work/err")" = "notes: not a kavri file" ]
check "not an archive is left as it was" [ "$(cat "$work/win/notes")" = $'just some text\r' ]

mkdir -p "$work/win/folder/inner"
printf 'inside' >"$work/win/folder/inner/f.txt"
run windows "$work/win" m.kv missing folder text.txt
check "unreadable names are left out, the rest stored, the run fails" [ "$status" = 1 ]
check "a missing file gets the system's error text" contains "$work/err" "missing: not stored: No such file or directory"
check "the archive of the rest is there" contains "$work/win/m.kv" "text.txt"
check "a directory is walked, its names stored with /" contains "$work/win/m.kv" $'\tfolder/inner/f.txt\r'

echo "== command line and names"
run windows "$work/win" --version
check "--version exits 0" [ "$status" = 0 ]
check "--version names the archive format" contains "$work/out" "archive format"
run windows "$work/win" -l a-0.kv
check "-l lists every file" [ "$(grep -cE '^ +[0-9]+  ' "$work/out")" = "${#files[@]}" ]
mkdir -p "$work/wild"
printf 'b' >"$work/wild/b.txt"
printf 'a' >"$work/wild/a.txt"
printf 'c' >"$work/wild/c.dat"
(cd "$work/wild" && "$wine" cmd /c "$(WINEDEBUG=-all "$wine" winepath -w "$windows") w.kv *.txt" >/dev/null 2>&1)
printf 'kavri -0\r\n1\ta.txt\r\n1\tb.txt\r\n\x1a' >"$work/expected-header"
check "'kavri w.kv *.txt' in the Windows shell stores the matching files" starts_with "$work/wild/w.kv" "$work/expected-header"
run windows "$work/wild" w2.kv '?.dat' 'none*'
check "a pattern without a match is named in the failure" contains "$work/err" "none*: "
check "a pattern given as an argument is expanded by the program" contains "$work/wild/w2.kv" $'\tc.dat\r'
run windows "$work/wild" dots.kv 'sub\..\a.txt' b.txt
check "a name with .. inside is refused at creation" [ "$status" = 1 ]
check "the refusal names the file" contains "$work/err" 'sub\..\a.txt: not stored: a name with ".." inside would not extract'
run windows "$work/wild" drive.kv "$(WINEDEBUG=-all "$wine" winepath -w "$work/wild/a.txt")"
check "a drive letter and the leading separator are removed, said once" contains "$work/err" "removing leading '/' from names"
check "the name is stored with /" contains "$work/wild/drive.kv" "${work#/}/wild/a.txt"

echo "== verification"
run windows "$work/win" -t a-0.kv
check "test mode verifies every file (exit 0)" [ "$status" = 0 ]
check "test mode counts every file verified" contains "$work/out" ", ${#files[@]} verified"
python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[len(d) // 2] ^= 1; open(sys.argv[2], "wb").write(d)' \
  "$work/win/a-0.kv" "$work/win/flipped.kv"
mkdir -p "$work/damaged"
run windows "$work/damaged" ../win/flipped.kv
check "a flipped byte fails the extraction" [ "$status" = 1 ]
check "the damage is reported" contains "$work/err" ": damaged"
check "the damaged archive leaves no staging file" no_temporary_files "$work/damaged"
head -c 3000 "$work/win/a-0.kv" >"$work/win/cut.kv"
mkdir -p "$work/cut"
run windows "$work/cut" ../win/cut.kv
check "a truncated archive is reported" contains "$work/err" "cut.kv: archive is truncated"
check "a truncated archive fails the run" [ "$status" = 1 ]

echo "== unsafe names and directories"
printf 'payload' >"$work/win/f"
run windows "$work/win" one.kv f
stored_payload "$work/win/one.kv" >"$work/payload"
mkdir -p "$work/unsafe/inside"
for name in '../escaped' 'sub\..\..\escaped' 'sub/../../escaped' 'C:evil' 'c:\evil' '\\server\share\x' '\abs' '/abs'; do
  { printf 'kavri -0\r\n7\t%s\r\n\x1a' "$name"; cat "$work/payload"; } >"$work/unsafe/h.kv"
  run windows "$work/unsafe/inside" ../h.kv
  check "unsafe '$name' is refused" contains "$work/err" "$name: unsafe name"
  check "unsafe '$name' is skipped" contains "$work/out" "skipped"
done
nothing_escaped() { [ ! -e "$work/unsafe/escaped" ] && [ -z "$(ls "$work/unsafe/inside")" ]; }
check "nothing escaped the current directory" nothing_escaped
for name in 'new\dir\f' 'other/dir/f'; do
  { printf 'kavri -0\r\n7\t%s\r\n\x1a' "$name"; cat "$work/payload"; } >"$work/unsafe/d.kv"
  run windows "$work/unsafe/inside" ../d.kv
  check "'$name' gets its directories" [ "$(cat "$work/unsafe/inside/${name//\\//}" 2>/dev/null)" = payload ]
done
mkdir -p "$work/unsafe/outside"
ln -s "$work/unsafe/outside" "$work/unsafe/inside/link"
{ printf 'kavri -0\r\n7\tlink/f\r\n\x1a'; cat "$work/payload"; } >"$work/unsafe/l.kv"
run windows "$work/unsafe/inside" ../l.kv
check "a directory link on the way is not followed" [ ! -e "$work/unsafe/outside/f" ]
ln -s "$work/unsafe/outside/target" "$work/unsafe/inside/dangling"
{ printf 'kavri -0\r\n7\tdangling\r\n\x1a'; cat "$work/payload"; } >"$work/unsafe/g.kv"
run windows "$work/unsafe/inside" ../g.kv
check "a dangling link in place of the output is not followed" [ ! -e "$work/unsafe/outside/target" ]
ln -s "$work/unsafe/outside/archive" "$work/win/link.kv"
run linux "$work/win" link.kv f
check "an archive name that is a dangling link is not followed (linux)" [ ! -e "$work/unsafe/outside/archive" ]
rm "$work/win/link.kv"
ln -s "$work/unsafe/outside/archive" "$work/win/link.kv"
run windows "$work/win" link.kv f
check "an archive name that is a dangling link is not followed" [ ! -e "$work/unsafe/outside/archive" ]

echo
if [ "$failures" = 0 ]; then
  echo "all checks passed"
else
  echo "$failures checks failed"
  exit 1
fi
