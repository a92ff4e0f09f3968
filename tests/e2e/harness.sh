# What every end-to-end script starts with: a work folder removed at exit,
# and the count of failures that its exit status reports.
#   . "$(dirname "$0")/harness.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
