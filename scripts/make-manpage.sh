#!/usr/bin/env bash
# Writes the manual page docs/tovik.1 from tovik's --help and --version
# (help2man, Debian package help2man) and docs/tovik.h2m.
# Usage: scripts/make-manpage.sh BUILD_DIR [OUTPUT]
#        scripts/make-manpage.sh --date   (the page's date, in seconds since 1970)
set -euo pipefail
cd "$(dirname "$0")/.."
# The page's date is the version's: SOURCE_DATE_EPOCH when set, else the
# date of the commit that set the version in CMakeLists.txt (in a checkout
# with its whole history), else that of version 1.0.0. It stays the same from
# one build and commit to the next.
page_date() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then echo "$SOURCE_DATE_EPOCH"; return; fi
    local d=
    if [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = false ]; then
        d=$(git log -1 --format=%ct -G '^project\(tovik VERSION' -- CMakeLists.txt 2>/dev/null || true)
    fi
    echo "${d:-1797911978}"  # that commit's, 2026-12-22, where git or its history is missing
}
if [ "${1:-}" = --date ]; then page_date; exit 0; fi
build=${1:-build}
out=${2:-docs/tovik.1}
# help2man reads an option's text after two spaces at least: an option that
# fills the 12 columns before its text (`  --prior-only take ...`, a line
# without a wider gap) has its text moved to the next line, as --help's
# other long options have it.
wrap=$(mktemp -d)
trap 'rm -rf "$wrap"' EXIT
cat >"$wrap/tovik" <<WRAP
#!/bin/sh
if [ "\$1" = --help ]; then
  "$(realpath "$build/tovik")" --help | sed -E 's/^(  -[^ ]{11}) ([^ ]+( [^ ]+)*)\$/\\1\\n               \\2/'
else
  exec "$(realpath "$build/tovik")" "\$@"
fi
WRAP
chmod +x "$wrap/tovik"
SOURCE_DATE_EPOCH=$(page_date) help2man --no-info --section 1 \
  --name "samples risk-set models of a trait by a reversible-jump Markov chain" \
  --include docs/tovik.h2m --output "$out" "$wrap/tovik"
