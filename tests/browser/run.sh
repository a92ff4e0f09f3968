#!/usr/bin/env bash
# The browser test: reports from the hand-made tables of tovik_report_demo
# and, once tovik writes its --out tables, from a real run of the example
# study, each checked in headless Chromium by check_report.mjs.
# Then the example's 0/1 trait; last, a study simulated in PLINK form (SNPs with positions and alleles),
# for the regional plot.
#   run.sh DEMO TOVIK SOURCE_DIR WORK_DIR SIMULATE
# Exit status 77 (skipped) when there is no Chromium.
set -euo pipefail
demo=$1 tovik=$2 src=$3 work=$4 simulate=$5
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "browser test skipped: chromium is not installed (scripts/install-deps.sh installs Debian's chromium)"
  exit 77
fi
check="$src/tests/browser/check_report.mjs"
# WebSocket is built into Node 22 on, behind a flag in Node 20.
if node -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' 2>/dev/null; then
  node=(node)
elif node --experimental-websocket -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' 2>/dev/null; then
  node=(node --experimental-websocket --no-warnings)
else
  echo "FAIL: the browser check needs Node.js 20 or later (node: $(node --version 2>&1 || true))"
  exit 1
fi
rm -rf "$work/demo" "$work/run" "$work/binary" "$work/plink"
mkdir -p "$work/demo" "$work/run" "$work/plink"

"$demo" "$work/demo/demo"
"${node[@]}" "$check" "$browser" "$work/demo/demo" "$work/demo.png"

(cd "$src/examples" &&
  "$tovik" --seed 1 --chains 2 --out "$work/run/res" --report -o options.txt quantitative.dat >/dev/null)
if [ -f "$work/run/res.html" ]; then
  "${node[@]}" "$check" "$browser" "$work/run/res" "$work/run.png"
elif [ -f "$work/run/res.summary.tsv" ]; then
  echo "FAIL: tovik --out --report wrote its tables but no $work/run/res.html"
  exit 1
else
  echo "note: tovik wrote no --out tables yet; only the hand-made tables were checked"
fi

# A 0/1 trait: no residual SD in its traces.
mkdir -p "$work/binary"
(cd "$src/examples" &&
  "$tovik" --seed 1 --chains 2 --out "$work/binary/res" --report -o binary.opt binary.dat >/dev/null 2>&1)
"${node[@]}" "$check" "$browser" "$work/binary/res" "$work/binary.png"

(cd "$work/plink" &&
  "$simulate" --format plink --individuals 400 --snps 12 --factors 1 --plant "snp0=6,env0>=6" --shift 0.6 \
    --seed 5 --out study >/dev/null &&
  "$tovik" --seed 1 --threads 2 --set run_time=3000 --set burn_in=500 --set permutations=9 --bfile study \
    --pheno study.pheno --env study.env --out res --report >/dev/null 2>&1)
"${node[@]}" "$check" "$browser" "$work/plink/res" "$work/plink.png"
