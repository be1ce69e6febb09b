# Shared by the package tests, which source it: a test that lacks a tool is skipped (exit
# status 77, which CTest reports as skipped), fail notes a failure and goes on, die ends the
# test at once. The test ends with `exit "$status"`.

# Skips the test unless every named command is on the path.
require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool missing"
      exit 77
    fi
  done
}

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
die() {
  echo "FAIL: $*"
  exit 1
}
