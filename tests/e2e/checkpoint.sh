#!/usr/bin/env bash
# A job killed at any moment continues from its checkpoint and writes what
# the uninterrupted job writes, byte for byte: standard output and every
# --out table (and the report), also at another thread count, with kills
# inside run 0 (whose chains the --out collectors follow) and with the fast
# sampler, plain, informed and tempered; SIGTERM writes a checkpoint
# before the job ends (also when it comes during a periodic write or the
# first one); a checkpoint of another job, of another format
# version, truncated or corrupt is refused before any sweep.
#   checkpoint.sh TOVIK EXAMPLES
set -euo pipefail
tovik=$1 examples=$2
. "$(dirname "$0")/harness.sh"
cd "$examples"
# first_write FILE PID [INODE]: waits (at most a minute) until FILE exists
# (as another file than INODE, the one an earlier job left: every write
# renames a new file over it) or PID has ended, so that a kill that must
# find a checkpoint of this job comes after its first write however slow
# the machine is.
first_write() {
    local i
    for i in $(seq 1 1200); do
        [ -e "$1" ] && [ "$(stat -c %i "$1")" != "${3:-}" ] && return 0
        kill -0 "$2" 2>/dev/null || return 0
        sleep 0.05
    done
}
# said FILE ERE PID: waits (at most a minute) until FILE has a line matching
# ERE or PID has ended.
said() {
    local i
    for i in $(seq 1 1200); do
        grep -Eq "$2" "$1" && return 0
        kill -0 "$3" 2>/dev/null || return 0
        sleep 0.05
    done
}

# What a resumed job writes differently: the run's own circumstances, in
# the log's `run` rows and the report's table of the run (name in the log,
# label on the page), and the prefix where the page names it (its title,
# header and footer). docs/checkpoint.md lists the same.
circumstances='command_line:command line
working_directory:working directory
prefix:results prefix
threads:threads
start_time:started
end_time:ended
wall_seconds:wall time'
log_rows=$(cut -d: -f1 <<<"$circumstances" | paste -sd'|')
page_rows=$(cut -d: -f2 <<<"$circumstances" | paste -sd'|')
rows=$(wc -l <<<"$circumstances")

# same_tables NAME A B: the outputs of the --out prefixes A and B are the
# same: every table byte for byte, the log and the report but for the rows
# above (each there once) and the prefix.
same_tables() {
    local name=$1 a=$2 b=$3 f
    # (A killed round cannot remove its temporaries.)
    [ "$(ls "${a%/*}" | grep -v '\.tmp\.')" = "$(ls "${b%/*}" | grep -v '\.tmp\.')" ] ||
        fail "$name: other outputs than the uninterrupted job's"
    for f in "$a".*.tsv; do
        cmp -s "$f" "$b${f#"$a"}" || fail "$name: ${f#"$a"} differs from the uninterrupted job's"
    done
    local run="^run"$'\t'"NA"$'\t'"($log_rows)"$'\t'
    for f in "$a.log" "$b.log"; do
        [ "$(grep -cE "$run" "$f")" = "$rows" ] || fail "$name: $f lacks a row of the run's circumstances"
    done
    cmp -s <(grep -vE "$run" "$a.log") <(grep -vE "$run" "$b.log") ||
        fail "$name: the logs differ beyond the run's circumstances"
    if [ -e "$a.html" ]; then
        local drop="<tr><th scope=\"row\">($page_rows)</th><td>(<code>)?[^<]*(</code>)?</td></tr>"
        for f in "$a.html" "$b.html"; do
            [ "$(grep -oE "$drop" "$f" | wc -l)" = "$rows" ] || fail "$name: $f lacks a row of the run's circumstances"
        done
        cmp -s <(sed -E "s#$drop##g; s#$a#PREFIX#g" "$a.html") <(sed -E "s#$drop##g; s#$b#PREFIX#g" "$b.html") ||
            fail "$name: the report differs beyond the run's circumstances"
    fi
}

# killed NAME THREADS TOVIK-ARGS...: the job is killed with SIGKILL at three
# moments (the first and the last at random, the second in the middle of its
# second checkpoint write, the first after its start), resumed each time at
# another thread count, and finally run to its end with one thread; the
# result is the uninterrupted job's.
killed() {
    local name=$1 threads=$2
    shift 2
    local dir=$work/$name
    mkdir -p "$dir/whole" "$dir/parts"
    "$tovik" --threads "$threads" --out "$dir/whole/res" "$@" >"$dir/whole.out" 2>/dev/null ||
        fail "$name: the uninterrupted job failed"
    local ck=$dir/ck round resume status before
    for round in 1 2 3; do
        resume=()
        [ -e "$ck" ] && resume=(--resume "$ck")
        before=$(stat -c %i "$ck" 2>/dev/null || true)
        local fault=
        [ "$round" = 2 ] && fault=2
        TOVIK_CHECKPOINT_FAULT=$fault "$tovik" --threads $((round + 1)) --checkpoint "$ck" \
            --checkpoint-every 0.002 "${resume[@]}" --out "$dir/parts/res" "$@" >/dev/null 2>&1 &
        local pid=$!
        if [ "$round" != 2 ]; then
            first_write "$ck" "$pid" "$before"
            sleep "0.$((RANDOM % 5 + 2))"
            kill -KILL "$pid" 2>/dev/null || true
        fi
        status=0
        wait "$pid" || status=$?
        if [ "$round" = 2 ]; then
            [ "$status" = 137 ] || fail "$name: not killed inside a checkpoint write (status $status)"
            compgen -G "$ck.tmp.$pid" >/dev/null || fail "$name: no half-written temporary of the write"
        fi
        [ -e "$ck" ] || fail "$name: no checkpoint after round $round"
    done
    "$tovik" --threads 1 --resume "$ck" --out "$dir/parts/res" "$@" >"$dir/parts.out" 2>"$dir/err" ||
        fail "$name: the resumed job failed: $(cat "$dir/err")"
    cmp -s "$dir/whole.out" "$dir/parts.out" || fail "$name: standard output differs from the uninterrupted job's"
    same_tables "$name" "$dir/whole/res" "$dir/parts/res"
    [ "$failures" = 0 ] && echo "ok   $name"
    return 0
}

# Long enough that a resumed round is still running at its second write.
long="--set run_time=60000 --set permutations=8"
# shellcheck disable=SC2086
killed quantitative 2 --seed 5 $long -o options.txt quantitative.dat
# shellcheck disable=SC2086
killed chains 3 --seed 6 --chains 2 $long -o binary.opt binary.dat
# Run 0 imputes genotypes that the permutation runs take over.
# shellcheck disable=SC2086
killed missing 2 --seed 7 $long -o missing.opt -m missing.gtp missing.dat

# Kills inside run 0, whose chains feed the --out tables and the report as
# they run (their collectors' state is in the checkpoint too), and jobs of
# the fast sampler, plain, informed and tempered.
run0="--set run_time=300000 --set permutations=2"
# shellcheck disable=SC2086
killed run0 2 --seed 11 $run0 --report -o options.txt quantitative.dat
# shellcheck disable=SC2086
killed fast 2 --sampler fast --seed 12 $run0 -o missing.opt -m missing.gtp missing.dat
# shellcheck disable=SC2086
killed informed 2 --sampler informed --chains 2 --seed 13 $run0 -o binary.opt binary.dat
# shellcheck disable=SC2086
killed tempering 2 --sampler fast --tempering 3 --seed 14 --set run_time=150000 --set permutations=2 \
    -o options.txt quantitative.dat

# Study inputs without --out: the answer line at the end comes from run 0's
# tallies, which a kill inside run 0 must not cut short.
dir=$work/answer
mkdir "$dir"
(cd "$dir" && "$(dirname "$tovik")/tovik-simulate" --format plink --individuals 150 --snps 8 --factors 1 \
    --plant snp0=6 --shift 0.4 --runtime 400000 --burnin 1000 --sample-rate 10 --print 0 --seed 4 --out s >/dev/null)
study=(--seed 3 --set permutations=1 --bfile "$dir/s" --pheno "$dir/s.pheno" --env "$dir/s.env" -o "$dir/s.opt")
"$tovik" --threads 2 "${study[@]}" >"$dir/whole.out" 2>"$dir/whole.err"
"$tovik" --threads 2 --checkpoint "$dir/ck" --checkpoint-every 0.002 "${study[@]}" >/dev/null 2>&1 &
pid=$!
first_write "$dir/ck" "$pid"
sleep 0.3
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" || true
"$tovik" --threads 3 --resume "$dir/ck" "${study[@]}" >"$dir/resumed.out" 2>"$dir/resumed.err" ||
    fail "answer: the resumed job failed: $(cat "$dir/resumed.err")"
cmp -s "$dir/whole.out" "$dir/resumed.out" || fail "answer: standard output differs"
[ "$(tail -1 "$dir/whole.err")" = "$(tail -1 "$dir/resumed.err")" ] ||
    fail "answer: the answer line differs: $(tail -1 "$dir/resumed.err")"
[ "$failures" = 0 ] && echo "ok   answer"

# SIGTERM: a checkpoint is written before the job ends (status 143), and it
# continues to the same bytes. The SIGTERM comes while the first periodic
# write waits between its temporary and its rename (as does every write
# after it): the stop's write must wait for it, where writing the same
# temporary at once would have it renamed away under the stop's own write.
# term_in_write NAME N TOVIK-ARGS...: the job of $args with a checkpoint in
# $dir/ck, given SIGTERM while its N-th write pauses before its rename;
# status 143, what it said in $dir/err.
term_in_write() {
    local name=$1 n=$2 pid status=0
    shift 2
    TOVIK_CHECKPOINT_PAUSE=$n "$tovik" --threads 2 --checkpoint "$dir/ck" "$@" "${args[@]}" >/dev/null 2>"$dir/err" &
    pid=$!
    said "$dir/err" "^tovik: checkpoint write $n paused before its rename$" "$pid"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
    [ "$status" = 143 ] || fail "$name: status $status, not 143"
}
dir=$work/term
mkdir "$dir"
args=(--seed 8 --set run_time=400000 --set permutations=3 -o options.txt quantitative.dat)
"$tovik" --threads 2 "${args[@]}" >"$dir/whole.out" 2>/dev/null
term_in_write term 2 --checkpoint-every 0.002
grep -Eq "^tovik: checkpoint written to $dir/ck \\([0-9]+ of 4 tasks done, [1-9][0-9]* in flight\\); continue with --resume $dir/ck$" \
    "$dir/err" || fail "term: no line on the checkpoint: $(cat "$dir/err")"
grep -q "^tovik: stopped by SIGTERM" "$dir/err" || fail "term: no line on the stop"
"$tovik" --threads 3 --resume "$dir/ck" "${args[@]}" >"$dir/resumed.out" 2>/dev/null || fail "term: resume failed"
cmp -s "$dir/whole.out" "$dir/resumed.out" || fail "term: the resumed output differs"
[ "$failures" = 0 ] && echo "ok   term"

# A SIGTERM during the first write (made before any sweep) finds the stop's
# step there: the checkpoint is written once that write is done.
dir=$work/first
mkdir "$dir"
term_in_write first 1
grep -Eq "^tovik: checkpoint written to $dir/ck \\(0 of 4 tasks done, [0-9]+ in flight\\); continue with --resume $dir/ck$" \
    "$dir/err" || fail "first: no line on the checkpoint: $(cat "$dir/err")"
[ "$failures" = 0 ] && echo "ok   first write"

# Refusals: each a tovik: line naming the file and what is wrong, status
# 255, nothing on standard output.
dir=$work/refuse
mkdir "$dir"
base=(--seed 9 --set run_time=2000 -o options.txt)
"$tovik" --threads 2 --checkpoint "$dir/ck" "${base[@]}" quantitative.dat >/dev/null 2>&1
sed '1s/^[^ ]*/99.5/' quantitative.dat >"$dir/other.dat"
ck_size=$(stat -c %s "$dir/ck")
head -c $((ck_size - 100)) "$dir/ck" >"$dir/truncated"
cp "$dir/ck" "$dir/corrupt"
printf 'x' | dd of="$dir/corrupt" bs=1 seek=$((ck_size / 2)) conv=notrunc status=none
cp "$dir/ck" "$dir/version"
printf '\x07' | dd of="$dir/version" bs=1 seek=8 conv=notrunc status=none
printf 'not a checkpoint\n' >"$dir/text"
# name | status | tovik arguments | the line expected on standard error (ERE)
while IFS='|' read -r name want line rest; do
    read -r -a extra <<<"$rest"
    err=$dir/$name.err
    status=0
    "$tovik" "${extra[@]}" >"$dir/$name.out" 2>"$err" || status=$?
    [ "$status" = "$want" ] || fail "refuse $name: status $status, not $want"
    grep -Eq "$line" "$err" || fail "refuse $name: not the line: $(cat "$err")"
    [ ! -s "$dir/$name.out" ] || fail "refuse $name: standard output not empty"
done <<EOF2
setting|255|^tovik: $dir/ck: the checkpoint was made for another job: setting run_time \(line 16\) is 3000 here but was 2000 |--threads 1 --resume $dir/ck --seed 9 --set run_time=3000 -o options.txt quantitative.dat
inputs|255|^tovik: $dir/ck: the checkpoint was made for another job: the contents of data file 1 is [0-9a-f]{16} here but was [0-9a-f]{16} |--threads 1 --resume $dir/ck --seed 9 --set run_time=2000 -o options.txt $dir/other.dat
seed|255|^tovik: $dir/ck: the checkpoint was made for another job: --seed is 10 here but was 9$|--threads 1 --resume $dir/ck --seed 10 --set run_time=2000 -o options.txt quantitative.dat
chains|255|^tovik: $dir/ck: the checkpoint was made for another job: --chains is 2 here but was 1 |--threads 1 --chains 2 --resume $dir/ck --seed 9 --set run_time=2000 -o options.txt quantitative.dat
version|255|^tovik: $dir/version: a checkpoint of format version 7, which this tovik cannot read \(it reads version 2\)|--threads 1 --resume $dir/version --seed 9 --set run_time=2000 -o options.txt quantitative.dat
truncated|255|^tovik: $dir/truncated: the checkpoint is truncated \($((ck_size - 100)) of $ck_size bytes\)$|--threads 1 --resume $dir/truncated --seed 9 --set run_time=2000 -o options.txt quantitative.dat
corrupt|255|^tovik: $dir/corrupt: the checkpoint is corrupt \(its checksum does not match its contents\)$|--threads 1 --resume $dir/corrupt --seed 9 --set run_time=2000 -o options.txt quantitative.dat
text|255|^tovik: $dir/text: not a tovik checkpoint|--threads 1 --resume $dir/text --seed 9 --set run_time=2000 -o options.txt quantitative.dat
absent|255|^tovik: $dir/absent: cannot read the checkpoint: No such file or directory$|--threads 1 --resume $dir/absent --seed 9 --set run_time=2000 -o options.txt quantitative.dat
classic|2|^tovik: --checkpoint and --resume need per-run streams \(add --threads N\)|--checkpoint $dir/classic.ck --seed 9 --set run_time=2000 -o options.txt quantitative.dat
sampler|255|^tovik: $dir/ck: the checkpoint was made for another job: the sampler is fast here but was classic |--threads 1 --sampler fast --resume $dir/ck --seed 9 --set run_time=2000 -o options.txt quantitative.dat
unwritable|255|^tovik: $dir/none/ck.tmp.[0-9]+: cannot write the checkpoint: No such file or directory$|--threads 1 --checkpoint $dir/none/ck --seed 9 --set run_time=2000 -o options.txt quantitative.dat
interval|2|^tovik: --checkpoint-every needs a number of minutes above 0|--threads 1 --checkpoint $dir/x --checkpoint-every 0 --seed 9 -o options.txt quantitative.dat
EOF2
# Without --seed the resumed job keeps the seed it began with.
"$tovik" --threads 1 --resume "$dir/ck" --set run_time=2000 -o options.txt quantitative.dat >"$dir/noseed.out" 2>&1 ||
    fail "refuse: a resume without --seed failed: $(cat "$dir/noseed.out")"
"$tovik" --threads 1 --seed 9 --set run_time=2000 -o options.txt quantitative.dat >"$dir/seed9.out" 2>&1
cmp -s "$dir/noseed.out" "$dir/seed9.out" || fail "refuse: a resume without --seed took another seed"
[ "$failures" = 0 ] && echo "ok   refusals"

exit $((failures > 0))
