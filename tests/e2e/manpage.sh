#!/usr/bin/env bash
# The manual page is in step with --help: every long option of --help is in
# docs/tovik.1, dated the version's month, with --prior-only's text after its
# name; and where help2man is installed the page is what it makes.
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
# The page's date is the version's (the script says which), never 1970.
unset SOURCE_DATE_EPOCH
month=$(LC_ALL=C date -u -d "@$("$src/scripts/make-manpage.sh" --date)" '+%B %Y')
th=$(grep -m1 '^\.TH ' "$page")
case $th in
  *'"January 1970"'*) echo "docs/tovik.1 is dated January 1970: $th"; exit 1 ;;
  ".TH TOVIK \"1\" \"$month\" "*) ;;
  *) echo "docs/tovik.1 is not dated $month, the version's month: $th"; exit 1 ;;
esac
# Each option's text is one paragraph after its name: --prior-only's, whose
# name fills its column in --help, is not split across the name's line.
entry=$(awk '$0 == "\\fB\\-\\-prior\\-only\\fR" { name = 1; next }
             name && /^\./ { if (text) exit; next }
             name { printf "%s%s", (text ? " " : ""), $0; text = 1 }' "$page")
want='take the likelihood as constant, so that the chain samples the prior (per\-run streams)'
[ "$entry" = "$want" ] || { echo "docs/tovik.1: --prior-only's text is not one paragraph after its name: '$entry'"; exit 1; }
if ! command -v help2man >/dev/null; then
  [ "${CI:-}" = true ] && { echo "help2man is missing (scripts/install-deps.sh installs it)"; exit 1; }
  echo "manual page regeneration skipped: no help2man"; exit 0
fi
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/build"; ln -s "$(realpath "$tovik")" "$tmp/build/tovik"
(cd "$src" && scripts/make-manpage.sh "$tmp/build" "$tmp/tovik.1")
diff -u "$page" "$tmp/tovik.1" || { echo "docs/tovik.1 is not what --help gives: run scripts/make-manpage.sh BUILD_DIR"; exit 1; }
echo "manual page in step with --help"
