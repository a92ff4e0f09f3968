#!/usr/bin/env bash
# Checkpoints written by an earlier build still load: each committed
# checkpoint, made by SIGTERM in the middle of the job below, continues to
# what the uninterrupted job writes, standard output and every --out table.
# Between them they hold classic and fast chains in flight (tempered, and
# the logistic model's), the --out collectors' state, a finished run 0 with
# its imputed genotypes and the codes of the fast study's missing cells.
# A fixture is remade (same command, --threads 2 --checkpoint FILE, SIGTERM
# once the job is inside the run its line names) only when the format
# version changes on purpose.
#   checkpoint_fixtures.sh TOVIK EXAMPLES FIXTURES
set -euo pipefail
tovik=$1 examples=$2 fixtures=$3
. "$(dirname "$0")/harness.sh"
cd "$examples"

short=(--set run_time=200000 --set sample_rate=2000 --set burn_in=1000 --set permutations=2 --set print_level=0)
# name | killed (as the checkpoint's line said) | tovik arguments
while IFS='|' read -r name _ rest; do
    read -r -a args <<<"$rest"
    dir=$work/$name
    mkdir -p "$dir/whole" "$dir/resumed"
    "$tovik" --threads 2 --out "$dir/whole/res" "${short[@]}" "${args[@]}" >"$dir/whole.out" 2>/dev/null ||
        fail "$name: the uninterrupted job failed"
    "$tovik" --threads 2 --resume "$fixtures/$name.ck" --out "$dir/resumed/res" "${short[@]}" "${args[@]}" \
        >"$dir/resumed.out" 2>"$dir/err" || fail "$name: the resumed job failed: $(cat "$dir/err")"
    cmp -s "$dir/whole.out" "$dir/resumed.out" || fail "$name: standard output differs from the uninterrupted job's"
    for f in "$dir"/whole/res.*.tsv; do
        cmp -s "$f" "$dir/resumed/${f#"$dir/whole/"}" || fail "$name: ${f#"$dir/whole/"} differs from the uninterrupted job's"
    done
    [ "$failures" = 0 ] && echo "ok   $name"
done <<EOF2
classic|1 of 3 tasks done, 2 in flight|--seed 21 -o missing.opt -m missing.gtp missing.dat
informed|0 of 6 tasks done, 2 in flight|--sampler informed --model logistic --chains 2 --seed 22 -o binary.opt binary.dat
fast|1 of 3 tasks done, 2 in flight|--sampler fast --tempering 2 --seed 23 -o missing.opt -m missing.gtp missing.dat
EOF2
exit $((failures > 0))
