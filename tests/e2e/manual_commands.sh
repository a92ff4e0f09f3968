#!/usr/bin/env bash
# The commands of the manual run as printed. For each page of docs/, its sh
# blocks run one after another in one shell (a "cd" carries over, as in a
# reader's terminal), from a fresh folder laid out like the repository root
# (build/ holds the programs and is on the PATH, examples/ is a copy). A
# block right after the line "<!-- not run by the manual check: WHY -->" is
# left out. The R and pandas examples of docs/results.md run on the README's
# quick start with four chains, where Rscript with coda, or a python3 with
# pandas, is installed. A tovik built without VCF input skips the pages whose
# commands read a VCF.
#   manual_commands.sh TOVIK TOVIK_SIMULATE SOURCE_DIR WITH_VCF(0|1)
set -euo pipefail
tovik=$(realpath "$1") simulate=$(realpath "$2") src=$(realpath "$3") with_vcf=$4
. "$(dirname "$0")/harness.sh"

# sandbox NAME: a folder like the repository root; prints its path.
sandbox() {
    local dir=$work/$1
    mkdir -p "$dir/build"
    ln -s "$tovik" "$dir/build/tovik"
    ln -s "$simulate" "$dir/build/tovik-simulate"
    cp -r "$src/examples" "$dir/examples"
    echo "$dir"
}

# blocks FILE LANG: the blocks of that language, one after another, without
# those marked as not run.
blocks() {
    awk -v lang="$2" '
        /^```/ { if (inside) { inside = 0; next }
                 inside = 1; take = (substr($0, 4) == lang && !skip); skip = 0; next }
        inside { if (take) print; next }
        /^<!-- not run by the manual check: .* -->$/ { skip = 1; next }
        { skip = 0 }' "$1"
}

pages=0
for page in "$src"/docs/*.md; do
    name=$(basename "$page" .md)
    script=$(blocks "$page" sh)
    [ -n "$script" ] || continue
    if [ "$with_vcf" != 1 ] && grep -q -- '--vcf ' <<<"$script"; then
        echo "docs/$name.md skipped: this tovik reads no VCF"; continue
    fi
    dir=$(sandbox "$name")
    if (cd "$dir" && PATH="$dir/build:$PATH" bash -euo pipefail -c "$script") >"$work/$name.out" 2>&1; then
        echo "ok   docs/$name.md"
    else
        fail "docs/$name.md:"; tail -n 20 "$work/$name.out"
    fi
    pages=$((pages + 1))
done
[ $pages -ge 3 ] || fail "only $pages pages of docs/ have commands to run"

# The R and pandas examples, on the quick start's tables with four chains.
quick=$(awk '/^## Quick start$/ { on = 1; next } on && /^## / { exit } on' "$src/README.md" |
        awk '/^```sh$/ { n++; inside = 1; next } /^```/ { inside = 0; if (n == 1) exit } inside && n == 1')
grep -q -- '--threads 0 ' <<<"$quick" || fail "the quick start's tovik command has no --threads 0"
dir=$(sandbox results-examples)
(cd "$dir" && bash -euo pipefail -c "${quick//--threads 0 /--threads 0 --chains 4 --set permutations=0 }") \
    >"$work/quick.out" 2>&1 || { fail "the quick start with --chains 4:"; cat "$work/quick.out"; }
python=""
for p in python3 /usr/bin/python3; do
    if command -v "$p" >/dev/null && "$p" -c 'import pandas' 2>/dev/null; then python=$p; break; fi
done
if [ -z "$python" ]; then
    echo "pandas example skipped: no python3 with pandas"
elif (cd "$dir/try" && "$python" -c "$(blocks "$src/docs/results.md" python)") >"$work/py.out" 2>&1; then
    echo "ok   the pandas example"
else
    fail "the pandas example:"; cat "$work/py.out"
fi
if ! command -v Rscript >/dev/null || ! Rscript -e 'library(coda)' >/dev/null 2>&1; then
    echo "R example skipped: no Rscript with coda"
elif (cd "$dir/try" && Rscript -e "$(blocks "$src/docs/results.md" r)") >"$work/r.out" 2>&1; then
    echo "ok   the R example"
else
    fail "the R example:"; cat "$work/r.out"
fi
[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
