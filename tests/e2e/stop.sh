#!/usr/bin/env bash
# The --out tables come as a whole set or not at all: after SIGTERM or
# SIGINT in the middle of a run (status 128 + the signal, a line naming the
# run, no temporary and no table left), and after a failure to write one
# table (the tables of an earlier run under the same prefix stay as they
# were, none of them new).
#   stop.sh TOVIK EXAMPLES
set -euo pipefail
tovik=$1 examples=$2
. "$(dirname "$0")/harness.sh"
cd "$examples"

# stopped NAME SIGNAL STATUS RUN TOVIK-ARGS...: the run is signalled once
# its chains write their trace; RUN: the line's words for the run.
stopped() {
    local name=$1 signal=$2 want=$3 run=$4
    shift 4
    local dir=$work/$name
    mkdir "$dir"
    "$tovik" "$@" --out "$dir/res" -o options.txt quantitative.dat >/dev/null 2>"$dir/err" &
    local pid=$!
    # Until the trace's temporary is there (at most a minute) or the job has
    # ended: a signal before it would come before the first run.
    for _ in $(seq 1 1200); do
        compgen -G "$dir/res.trace.tsv.tmp.$pid.*" >/dev/null && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "-$signal" "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" || status=$?
    [ "$status" = "$want" ] || fail "$name: status $status, not $want"
    local line="^tovik: stopped by SIG$signal in $run of quantitative.dat "
    line+="\\((the unpermuted run|permutation run [12] of 2); the latest run started\\); "
    line+="no --out table written \\([0-9]+ temporaries of $dir/res removed\\)$"
    grep -Eq "$line" "$dir/err" ||
        fail "$name: no line naming the run: $(cat "$dir/err")"
    local left
    left=$(ls -A "$dir" | grep -v '^err$' || true)
    [ -z "$left" ] || fail "$name: left behind: $left"
    if [ "$failures" = 0 ]; then echo "ok   $name"; fi
}

long="--set run_time=5000000 --set burn_in=100"
# shellcheck disable=SC2086
stopped term TERM 143 "run 0" --seed 1 $long
# shellcheck disable=SC2086
stopped int INT 130 "run 0" --seed 1 $long
# shellcheck disable=SC2086
stopped threads TERM 143 "run [0-2]" --seed 1 --threads 3 --chains 2 --report $long

# A later run whose log cannot be written (its temporary leads to a full
# device) writes nothing over the earlier run's tables.
dir=$work/full
mkdir "$dir"
"$tovik" --seed 1 --out "$dir/res" --report -o options.txt quantitative.dat >/dev/null 2>&1 || fail "full: first run"
mkdir "$dir/before"
cp -p "$dir"/res.* "$dir/before/"
status=0
# The temporary is named after the process id, which exec keeps.
bash -c 'ln -s /dev/full "$1.log.tmp.$$"; shift; exec "$@"' _ "$dir/res" \
    "$tovik" --seed 2 --out "$dir/res" --report -o options.txt quantitative.dat >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 255 ] || fail "full: status $status, not 255"
grep -q "^tovik: $dir/res.log: cannot write" "$dir/err" || fail "full: no message: $(cat "$dir/err")"
for f in "$dir/before"/res.*; do
    cmp -s "$f" "$dir/$(basename "$f")" || fail "full: $(basename "$f") is not the earlier run's"
done
left=$(cd "$dir" && ls -A | grep -v -e '^err$' -e '^before$' | sort)
want=$(cd "$dir/before" && ls -A | sort)
[ "$left" = "$want" ] || fail "full: files now: $left"
if [ "$failures" = 0 ]; then echo "ok   full"; fi

exit $((failures > 0))
