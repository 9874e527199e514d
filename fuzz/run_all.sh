#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a given time, several side
# by side, and fails unless each one ran cleanly.
#
#   fuzz/run_all.sh BUILD_DIR [SECONDS] [JOBS]
#
# BUILD_DIR is a tree configured with -DVORN_FUZZ=ON (see fuzz/README.md),
# relative to the current directory or absolute; SECONDS defaults to 600 per
# target, JOBS (targets run side by side, one core each) to the cores the
# machine has. The targets are those with a seed corpus in fuzz/corpus/. Each
# grows its own corpus under BUILD_DIR/fuzz-work/NAME/corpus, reading the
# checked-in seeds beside it, so the source tree stays clean; crashes land in
# .../artifacts/, the run's output in .../log.txt.
#
# At the end it prints, per target, the executions, coverage, features and
# what went wrong, and answers 1 when any target crashed, leaked, hit a
# sanitizer report or a timeout, left an artifact, could not start, or ran
# no input.
set -eu
build=${1:?usage: run_all.sh BUILD_DIR [SECONDS] [JOBS]}
seconds=${2:-600}
jobs=${3:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$build" ] || { echo "run_all.sh: no build folder $build" >&2; exit 2; }
build=$(cd "$build" && pwd)  # each run changes directory, so the path must not be relative
work=$build/fuzz-work
targets=$(cd "$here/corpus" && ls)

run_one() {
  name=$1
  dir=$work/$name
  rm -rf "$dir/artifacts"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  dict=
  [ -f "$here/dict/$name.dict" ] && dict="-dict=$here/dict/$name.dict"
  status=0
  # -max_len: the compile and lister inputs may hold a few KiB of text.
  # shellcheck disable=SC2086  # $dict is one word or none
  (cd "$dir" && exec "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
      -timeout=30 $dict -artifact_prefix=artifacts/ corpus "$here/corpus/$name") >"$dir/log.txt" 2>&1 ||
    status=$?
  echo "$status" >"$dir/status"
}

running=0
for name in $targets; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

result=0
for name in $targets; do
  dir=$work/$name
  status=$(cat "$dir/status")
  executed=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log.txt")
  last=$(grep -E '^#[0-9]+' "$dir/log.txt" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || true)
  found=$(find "$dir/artifacts" -type f | wc -l)
  reports=$(grep -c -E '^SUMMARY: |ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error: |fuzz check failed' \
    "$dir/log.txt" || true)
  wrong=""
  [ -x "$build/fuzz/$name" ] || wrong="$wrong; not built"
  [ "$status" -eq 0 ] || wrong="$wrong; exit status $status"
  [ "${executed:-0}" -gt 0 ] || wrong="$wrong; ran no input"
  [ "$found" -eq 0 ] || wrong="$wrong; $found artifacts"
  [ "$reports" -eq 0 ] || wrong="$wrong; $reports error reports"
  if [ -n "$wrong" ]; then
    echo "$name: FAILED${wrong} (see $dir/log.txt)"
    result=1
  else
    echo "$name: executions $executed; $last"
  fi
done
exit $result
