#!/usr/bin/env bash
# Writes the manual page docs/tovik.1 from tovik's --help and --version
# (help2man, Debian package help2man) and docs/tovik.h2m.
# Usage: scripts/make-manpage.sh BUILD_DIR [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/tovik.1}
# A fixed date keeps the page the same from one build to the next.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0} help2man --no-info --section 1 \
  --name "samples risk-set models of a trait by a reversible-jump Markov chain" \
  --include docs/tovik.h2m --output "$out" "$build/tovik"
