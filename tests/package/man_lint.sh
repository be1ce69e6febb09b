#!/bin/sh
# Lints the manual page: groff must format the source without a single warning, man
# must render the built (compressed) page without one, and the page must carry the
# project's version.
# Usage: man_lint.sh SOURCE_PAGE BUILT_PAGE VERSION
set -u
src=$1
built=$2
version=$3

. "$(dirname "$0")/common.sh"
require_tools groff man

# groff prints nothing at all for a clean page, with and without the table
# preprocessor.
for flags in "-man" "-t -man"; do
  # shellcheck disable=SC2086
  out=$(groff $flags -ww -z "$src" 2>&1)
  [ -z "$out" ] || fail "groff $flags -ww -z reports:
$out"
done

[ -f "$built" ] || fail "built page $built is missing"
if [ -f "$built" ]; then
  err=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$built" 2>&1 >/dev/null)
  [ -z "$err" ] || fail "man -l $built warns:
$err"
  page=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$built" 2>/dev/null)
  for heading in NAME SYNOPSIS DESCRIPTION DIALOGUE FILES ENVIRONMENT "EXIT STATUS" \
    DIAGNOSTICS EXAMPLES; do
    printf '%s\n' "$page" | grep -qx "$heading" || fail "rendered page lacks $heading"
  done
  # The prompts must reach the page byte for byte, leading blank included.
  for prompt in " Enter name of multiple REF (no extension) :" \
    " Enter number of first output ZEM entry) :" \
    " Target .txt file already exists. Overwrite? Y/N [Y]:"; do
    printf '%s\n' "$page" | grep -qF "\"$prompt\"" || fail "rendered page lacks the prompt \"$prompt\""
  done
fi

grep -q "^\.TH REF2ZEM 1 [^ ]* \"ref2zem $version\"" "$src" ||
  fail "the .TH line of $src does not name version $version"

[ $status -eq 0 ] && echo "man page clean"
exit $status
