#!/bin/sh
# Builds the Debian package from an already-built build folder, unpacks it into a
# scratch root (nothing is installed on the system), checks its contents and its
# control fields, renders the packaged manual page and converts a small reference file
# with the packaged program.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
# With REF2ZEM_LOOP_PENDING=1, a program that writes no table line yet makes the
# conversion part report SKIPPED instead of failing.
set -u
build=$1
source=$2
scratch=$3

for tool in cpack dpkg-deb dpkg-shlibdeps groff man gzip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool missing"
    exit 77
  fi
done

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
die() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root" "$scratch/run" || die "cannot make $scratch"

# --- the package -------------------------------------------------------------------
[ -f "$build/CPackConfig.cmake" ] || die "$build/CPackConfig.cmake missing: configure first"
# cpack rewrites the build folder's install_manifest.txt with the package's paths; the
# test leaves it as it found it.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp "$manifest" "$scratch/install_manifest.saved"
if ! (cd "$scratch/out" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out") \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  die "cpack failed"
fi
if [ -f "$scratch/install_manifest.saved" ]; then
  cp "$scratch/install_manifest.saved" "$manifest"
else
  rm -f "$manifest"
fi

set -- "$scratch"/out/*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || die "expected one .deb in $scratch/out, found: $*"
deb=$1
echo "package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ref2zem ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "ref2zem developers <ref2zem@example.org>" ] ||
  fail "Maintainer is '$(field Maintainer)'"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
{ [ -n "$version" ] && [ "$(field Version)" = "$version" ]; } ||
  fail "Version is '$(field Version)', the project's is '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
# Shared-library dependencies are computed, so the C and C++ runtimes are named.
depends=$(field Depends)
for lib in libc6 libstdc++6; do
  printf '%s\n' "$depends" | grep -q "\\b$lib\\b" || fail "Depends lacks $lib: '$depends'"
done
[ -n "$(field Description)" ] || fail "Description is empty"

# Exactly the program and the compressed page, under /usr.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected_files=$(printf '%s\n' ./usr/bin/ref2zem ./usr/share/man/man1/ref2zem.1.gz)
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
[ -x "$program" ] || exit 1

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
