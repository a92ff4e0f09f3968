#!/usr/bin/env bash
# The manual page is in step with --help: every long option of --help is in
# docs/tovik.1, and where help2man is installed the page is what it makes.
# Usage: manpage.sh TOVIK SOURCE_DIR
set -euo pipefail
tovik=$1 src=$2
page=$src/docs/tovik.1
help=$("$tovik" --help)
missing=0
for opt in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -q -- "${opt//-/\\\\-}" "$page" || { echo "docs/tovik.1 lacks $opt"; missing=1; }
done
[ $missing = 0 ] || { echo "run scripts/make-manpage.sh BUILD_DIR"; exit 1; }
if ! command -v help2man >/dev/null; then
  [ "${CI:-}" = true ] && { echo "help2man is missing (scripts/install-deps.sh installs it)"; exit 1; }
  echo "manual page regeneration skipped: no help2man"; exit 0
fi
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/build"; ln -s "$(realpath "$tovik")" "$tmp/build/tovik"
(cd "$src" && scripts/make-manpage.sh "$tmp/build" "$tmp/tovik.1")
diff -u "$page" "$tmp/tovik.1" || { echo "docs/tovik.1 is not what --help gives: run scripts/make-manpage.sh BUILD_DIR"; exit 1; }
echo "manual page in step with --help"
