#!/bin/sh
# Builds the Debian package from the tracked files with dpkg-buildpackage (debian/), as a
# distribution would, in a scratch folder (nothing is installed on the system; the
# package's own test run is left out, as this run makes it), unpacks it into a scratch
# root, checks its contents and its control fields, the copyright file and the changelog,
# that the program is stripped and hardened and still names routines in its call-stack
# listing, that the build is reproducible (the changelog's date on every file, no trace of
# the build folder in the debugging information), renders the packaged manual page, runs
# the package's autopkgtest and converts a small reference file with the packaged program.
# When lintian is installed, it must report no error and no warning on the package.
# Usage: package_test.sh SOURCE_DIR SCRATCH_DIR VERSION
# With REF2ZEM_LOOP_PENDING=1, a program that writes no table line yet makes the
# conversion part report SKIPPED instead of failing.
set -u
source=$1
scratch=$2
version=$3

. "$(dirname "$0")/common.sh"
# dh comes with debhelper; readelf with dpkg-dev's binutils.
require_tools dpkg-buildpackage dh dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file readelf \
  groff man gzip

rm -rf "$scratch"
# The package is built in a folder whose path holds a blank, where Debian's flags leave
# the build folder's path to the build itself.
out="$scratch/package out"
tree="$out/ref2zem-$version"
mkdir -p "$out" "$scratch/root" "$scratch/run" || die "cannot make $scratch"

# --- the package -------------------------------------------------------------------
# The package is built as from a shell of its own: no make job server or level of the
# run that started this test.
if ! env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="nocheck parallel=2" sh "$source/scripts/debian-package" "$source" \
  "$out" >"$scratch/build.log" 2>&1; then
  cat "$scratch/build.log"
  die "dpkg-buildpackage failed"
fi
rm -rf "$tree"

set -- "$out"/ref2zem_*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || die "expected one ref2zem_*.deb in $out, found: $*"
deb=$1
set -- "$out"/ref2zem-dbgsym_*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || die "expected one ref2zem-dbgsym_*.deb in $out, found: $*"
dbgsym=$1
echo "package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ref2zem ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "ref2zem developers <ref2zem@example.org>" ] ||
  fail "Maintainer is '$(field Maintainer)'"
[ "$(field Version)" = "$version" ] ||
  fail "Version is '$(field Version)', the project's is '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
# Shared-library dependencies are computed, so the C and C++ runtimes are named.
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  printf '%s\n' "$depends" | grep -q "\\b$lib\\b" || fail "Depends lacks $lib: '$depends'"
done
[ -n "$(field Description)" ] || fail "Description is empty"

# Exactly the program, the compressed page, the copyright file and the changelog, under /usr.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected_files=$(printf '%s\n' ./usr/bin/ref2zem ./usr/share/doc/ref2zem/changelog.gz \
  ./usr/share/doc/ref2zem/copyright ./usr/share/man/man1/ref2zem.1.gz)
[ "$files" = "$expected_files" ] || fail "package files are:
$files"

dpkg -x "$deb" "$scratch/root" || die "dpkg -x failed"
program="$scratch/root/usr/bin/ref2zem"
page="$scratch/root/usr/share/man/man1/ref2zem.1.gz"
[ -x "$program" ] || fail "$program missing or not executable"
[ -f "$page" ] || fail "$page missing"
if [ -f "$page" ]; then
  gzip -t "$page" || fail "$page is not a valid gzip file"
  gzip -dc "$page" | cmp -s - "$source/man/ref2zem.1" || fail "$page differs from man/ref2zem.1"
  err=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >"$scratch/man.txt")
  [ -z "$err" ] || fail "man -l of the packaged page warns:
$err"
  grep -q '^REF2ZEM(1)' "$scratch/man.txt" || fail "man -l of the packaged page shows no REF2ZEM(1)"
fi

# The copyright file in the machine-readable format: one paragraph for all files under
# the Expat (MIT) licence, whose text is LICENSE's permission notice, line for line.
copyright="$scratch/root/usr/share/doc/ref2zem/copyright"
if [ -f "$copyright" ]; then
  [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file does not begin with the format line"
  for line in "Upstream-Name: ref2zem" "Files: *" "Copyright: 2026 The ref2zem developers" \
    "License: Expat"; do
    grep -qxF "$line" "$copyright" || fail "the copyright file lacks the line '$line'"
  done
  sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" >"$scratch/notice.expected"
  sed -n '/^License: Expat$/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//' >"$scratch/notice.packaged"
  cmp -s "$scratch/notice.expected" "$scratch/notice.packaged" ||
    fail "the copyright file's licence text differs from LICENSE:
$(diff "$scratch/notice.expected" "$scratch/notice.packaged")"
fi

# The changelog, compressed without a time stamp, names the package's version first.
changelog="$scratch/root/usr/share/doc/ref2zem/changelog.gz"
if [ -f "$changelog" ]; then
  gzip -t "$changelog" || fail "$changelog is not a valid gzip file"
  gzip -dc "$changelog" | cmp -s - "$source/changelog" || fail "$changelog differs from changelog"
  gzip -dc "$changelog" >"$scratch/changelog"
  logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)
  [ "$logged" = "$version" ] || fail "the changelog's latest version is '$logged', the project's '$version'"
fi

[ -x "$program" ] || exit 1

# Stripped, yet hardened: relro with immediate binding, and the stack protector in use.
case $(file -b "$program") in
  *", not stripped"*) fail "the packaged program is not stripped: $(file -b "$program")" ;;
  *", stripped"*) ;;
  *) fail "file cannot tell whether the program is stripped: $(file -b "$program")" ;;
esac
readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no relro segment"
readelf -dW "$program" | grep -Eq 'BIND_NOW|FLAGS.*\bNOW\b' || fail "the program is not bound at once (now)"
readelf -sW --dyn-syms "$program" | grep -q __stack_chk_fail || fail "the program is built without the stack protector"

# Reproducible: every file of both packages carries the changelog's date, and the
# debugging information (whose digest is the program's build-id) names the source files
# relative to the build, without the folder it was built in.
stamp=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)
stamp=$(TZ=UTC date -d "@$stamp" '+%Y-%m-%d %H:%M:%S')
for package in "$deb" "$dbgsym"; do
  other=$(dpkg-deb --fsys-tarfile "$package" | TZ=UTC tar -tvf - --full-time |
    awk -v s="$stamp" '$4 " " $5 != s')
  [ -z "$other" ] || fail "files of $(basename "$package") not dated $stamp (the changelog's):
$other"
done
mkdir -p "$scratch/dbgsym" || die "cannot make $scratch/dbgsym"
dpkg -x "$dbgsym" "$scratch/dbgsym" || die "dpkg -x $dbgsym failed"
set -- "$scratch"/dbgsym/usr/lib/debug/.build-id/*/*.debug
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one debugging file in $(basename "$dbgsym"), found: $*"
if [ $# -eq 1 ] && [ -f "$1" ]; then
  readelf -z -p .debug_line_str -p .debug_str "$1" >"$scratch/debug_strings.txt" 2>/dev/null
  grep -q 'src/driver/main.cpp' "$scratch/debug_strings.txt" ||
    fail "the debugging information names no src/driver/main.cpp"
  leaks=$(grep -F "$tree" "$scratch/debug_strings.txt" | head -n 5)
  [ -z "$leaks" ] || fail "the debugging information names the build folder:
$leaks"
fi

# The call-stack listing of a failure report still names the program's routines: it reads
# the dynamic symbol table, which stripping keeps. A missing folder gives report 29.
mkdir -p "$scratch/failing" || die "cannot make $scratch/failing"
(cd "$scratch/failing" && printf 'missing/sample\n1\n' | "$program" >stdout.txt 2>stderr.txt)
rc=$?
[ $rc -eq 29 ] || fail "the failing conversion exited with status $rc, not 29"
for routine in main ref2zem::run; do
  awk -v r="$routine" 'substr($0, 1, 7) == "ref2zem" && substr($0, 30, 17) ~ "^" r " " { found = 1 }
    END { exit !found }' "$scratch/failing/stderr.txt" ||
    fail "the call-stack listing names no routine $routine:
$(cat "$scratch/failing/stderr.txt")"
done

# The package's autopkgtest, with the packaged program first on the path.
mkdir -p "$scratch/autopkgtest" || die "cannot make $scratch/autopkgtest"
if ! (cd "$source" && PATH="$scratch/root/usr/bin:$PATH" AUTOPKGTEST_TMP="$scratch/autopkgtest" \
  sh debian/tests/sample-conversion) >"$scratch/autopkgtest.log" 2>&1; then
  fail "debian/tests/sample-conversion fails on the package:
$(cat "$scratch/autopkgtest.log")"
fi

# The distribution's own checks.
if command -v lintian >/dev/null 2>&1; then
  # lintian leaves a cache file in its temporary folder: that folder is the scratch's.
  mkdir -p "$scratch/tmp" || die "cannot make $scratch/tmp"
  if ! TMPDIR="$scratch/tmp" lintian --fail-on error,warning "$out"/*.deb \
    >"$scratch/lintian.log" 2>&1; then
    fail "lintian reports errors or warnings:
$(cat "$scratch/lintian.log")"
  fi
else
  echo "lintian not installed: the distribution's checks of the package are left out"
fi

# --- a conversion with the packaged program ----------------------------------------
# Base name "sample" is six characters: the table and the log are named from its first
# seven, trailing blank included, so they are "sample .txt" and "sample .err".
reference="$source/examples/sample.ref"
own_fixture=0
if [ ! -f "$reference" ]; then
  reference="$source/tests/package/sample.ref"
  own_fixture=1
fi
cp "$reference" "$scratch/run/sample.ref" || die "cannot copy $reference"
cd "$scratch/run" || die "cannot enter $scratch/run"
printf 'sample\n1\n' | "$program" >stdout.txt 2>stderr.txt
rc=$?
table="sample .txt"
log="sample .err"

if [ -s sample.ref ] && [ ! -s "$table" ] && [ "${REF2ZEM_LOOP_PENDING:-0}" = 1 ]; then
  [ $status -eq 0 ] && echo "package checks passed"
  echo "SKIPPED: conversion: no table line written for a non-empty reference file" \
    "(REF2ZEM_LOOP_PENDING=1)"
  [ $status -eq 0 ] && exit 77
  exit $status
fi

[ $rc -eq 0 ] || fail "the conversion exited with status $rc"
[ ! -s stderr.txt ] || fail "the conversion wrote to standard error:
$(cat stderr.txt)"
[ -f "$table" ] || fail "no table file '$table' (files: $(ls))"
[ ! -e sample.txt ] || fail "the table file is named sample.txt, not '$table'"
[ -f "$log" ] || fail "no error log '$log'"

prompts=" Enter name of multiple REF (no extension) : Enter number of first output ZEM entry) :"
[ "$(head -c ${#prompts} stdout.txt)" = "$prompts" ] || fail "standard output does not begin with the two prompts"

if [ -f "$table" ] && [ ! -s "$table" ]; then
  fail "the table file '$table' is empty"
elif [ -f "$table" ]; then
  # Every line ends with CR LF, and the entries are numbered 1, 2, 3... right-justified
  # in seven characters.
  [ "$(tail -c 2 "$table" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "the table does not end with CR LF"
  bad=$(awk -v cr="$(printf '\r')" '
    substr($0, length($0)) != cr { print "line " NR " does not end with CR LF"; next }
    index($0, sprintf("\"%7d\";\"0\";\"", NR)) != 1 { print "line " NR " does not begin with entry " NR }
    ' "$table")
  [ -z "$bad" ] || fail "$bad"
fi

if [ $own_fixture -eq 1 ] && [ -f "$table" ] && [ -f "$log" ]; then
  printf '%s\r\n' \
    '"      1";"0";"  10.0000";"  10.0000";"  20.0000";" 90.000";" 90.000";"120.000";"     1732.05";"  3 ";"abc";"- C 6.00 H 12.00 O 6.00 -";"Test"' \
    '"      2";"0";"  10.0000";"  10.0000";"  10.0000";" 90.000";" 90.000";" 90.000";"     1000.00";" -1 ";"abc";"  ";"Water"' \
    '"      3";"0";"   2.0000";"   3.0000";"   4.0000";" 90.000";" 90.000";" 90.000";"       24.00";"  4 ";"";"- H 10.00 O 9.00 S 1.00 Cu 1.00 -";"Copper sulfate pentahydrate"' \
    >expected_table
  cmp -s expected_table "$table" || fail "table differs from the expected lines:
$(diff expected_table "$table")"
  printf '%s\r\n' \
    ' Chemical formula::' \
    'C    6.00 H   12.00 O    6.00' \
    ' ' \
    ' :: Blanks must separate element fields,' \
    ' :: no blanks between element and index, eg P (C H3)3' \
    ' Chemical formula::' \
    'H   10.00 O    9.00 S    1.00 Cu   1.00' \
    >expected_log
  cmp -s expected_log "$log" || fail "error log differs from the expected lines:
$(diff expected_log "$log")"
  { printf '%s' "$prompts"; cat expected_log; } >expected_stdout
  cmp -s expected_stdout stdout.txt || fail "standard output differs from the expected:
$(diff expected_stdout stdout.txt)"
fi

[ $status -eq 0 ] && echo "package and conversion checks passed"
exit $status
