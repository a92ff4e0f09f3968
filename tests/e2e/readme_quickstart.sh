#!/usr/bin/env bash
# The README's quick start runs as printed: its first sh block, run in a
# fresh folder whose build/ holds the programs, succeeds and makes the
# tables and the page; every excerpt block of the section that starts with
# "$ COMMAND" is what COMMAND prints there; the install block installs the
# programs and the manual page.
#   readme_quickstart.sh TOVIK TOVIK_SIMULATE SOURCE_DIR BINARY_DIR
set -euo pipefail
tovik=$1 simulate=$2 src=$3 bin=$(realpath "$4")
. "$(dirname "$0")/harness.sh"

# The section "## Quick start" up to the next section of that level.
awk '/^## Quick start$/ { on = 1; next } on && /^## / { exit } on' "$src/README.md" >"$work/section"
[ -s "$work/section" ] || { echo "FAIL no '## Quick start' section in the README"; exit 1; }

# Block N of the section (from 1), without its fences; $work/lang gets its
# language word.
block() {
    awk -v want="$1" -v langfile="$work/lang" '
        /^```/ { if (inside) { inside = 0; if (n == want) exit; next }
                 inside = 1; n++; if (n == want) { print substr($0, 4) > langfile }; next }
        inside && n == want' "$work/section"
}
blocks=$(grep -c '^```' "$work/section")
blocks=$((blocks / 2))

mkdir "$work/build"
# Without Debian's bsdextrautils there is no column(1): the excerpts are
# still checked, through the same table layout (two blanks between columns,
# the last one unpadded).
if ! command -v column >/dev/null; then
    mkdir "$work/shim"
    cat >"$work/shim/column" <<'SHIM'
#!/usr/bin/env bash
awk -F '\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) }
               if (NF > nf) nf = NF; rows = NR }
         END { for (r = 1; r <= rows; r++) { line = ""
                 for (i = 1; i < nf; i++) line = line sprintf("%-" w[i] "s  ", cell[r, i])
                 print line cell[r, nf] } }'
SHIM
    chmod +x "$work/shim/column"
    export PATH="$work/shim:$PATH"
fi
ln -s "$(realpath "$tovik")" "$work/build/tovik"
ln -s "$(realpath "$simulate")" "$work/build/tovik-simulate"

ran=0 excerpts=0 installed=0
for ((i = 1; i <= blocks; i++)); do
    text=$(block "$i")
    lang=$(cat "$work/lang")
    if [ "$lang" = sh ] && grep -q 'cmake --install build' <<<"$text"; then
        # The install block, into a home of its own and from this build.
        (cd "$work" && HOME="$work/home" bash -euo pipefail -c "${text//cmake --install build/cmake --install \"$bin\"}") \
            >"$work/install.out" 2>&1 || { fail "install block:"; cat "$work/install.out"; continue; }
        for f in bin/tovik bin/tovik-simulate share/man/man1/tovik.1; do
            [ -f "$work/home/.local/$f" ] || fail "install block: no $f"
        done
        echo "ok   the install block"
        installed=1
    elif [ "$lang" = sh ] && [ $ran = 0 ]; then
        if (cd "$work" && bash -euo pipefail -c "$text") >"$work/run.out" 2>"$work/run.err"; then
            echo "ok   the quick-start commands"
        else
            fail "the quick-start commands:"; cat "$work/run.err"; exit 1
        fi
        for f in res.summary.tsv res.risksets.tsv res.log res.html res.out; do
            [ -s "$work/try/$f" ] || fail "the quick start made no try/$f"
        done
        ran=1
    elif [ "$(head -n 1 <<<"$text" | cut -c 1-2)" = '$ ' ]; then
        [ $ran = 1 ] || { fail "an excerpt before the quick-start commands"; continue; }
        command=$(head -n 1 <<<"$text" | cut -c 3-)
        expected=$(tail -n +2 <<<"$text")
        actual=$(cd "$work/try" && bash -euo pipefail -c "$command")
        if [ "$actual" = "$expected" ]; then
            echo "ok   $command"
        else
            fail "$command prints otherwise:"; diff <(echo "$expected") <(echo "$actual") || true
        fi
        excerpts=$((excerpts + 1))
    fi
done
[ $ran = 1 ] || fail "no sh block of quick-start commands"
[ $excerpts -ge 2 ] || fail "fewer than two '\$ COMMAND' excerpts (summary and risk sets)"
[ $installed = 1 ] || fail "no install block"
[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
