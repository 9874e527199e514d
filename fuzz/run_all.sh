#!/bin/sh
# Runs every libFuzzer target of a fuzz build at once for a given time.
#
#   fuzz/run_all.sh BUILD_DIR [SECONDS] [JOBS]
#
# BUILD_DIR is a tree configured with -DVORN_FUZZ=ON (see fuzz/README.md);
# SECONDS defaults to 600 per target, JOBS (targets run side by side, one
# core each) to 5. Each target grows its own corpus under
# BUILD_DIR/fuzz-work/NAME/corpus, reading the checked-in seeds beside it,
# so the source tree stays clean; crashes land in .../artifacts/. At the end
# it prints, per target, the executions, coverage, features and the
# artifacts found, and answers 1 when any target found one.
set -eu
build=${1:?usage: run_all.sh BUILD_DIR [SECONDS] [JOBS]}
seconds=${2:-600}
jobs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz-work
targets="fuzz_lister fuzz_lex fuzz_format fuzz_read_line fuzz_token fuzz_compile fuzz_langtool"

run_one() {
  name=$1
  dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/artifacts"
  dict=
  [ -f "$here/dict/$name.dict" ] && dict="-dict=$here/dict/$name.dict"
  # -max_len: the compile and lister inputs may hold a few KiB of text.
  (cd "$dir" && "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
      -timeout=30 $dict -artifact_prefix=artifacts/ corpus "$here/corpus/$name" >log.txt 2>&1) || true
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

status=0
for name in $targets; do
  dir=$work/$name
  executed=$(sed -n 's/^stat::number_of_executed_units: //p' "$dir/log.txt")
  last=$(grep -E '^#[0-9]+' "$dir/log.txt" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [^ ]+' || true)
  found=$(ls "$dir/artifacts" | wc -l)
  # A run can also stop without an artifact (when it could not write one).
  stopped=$(grep -c -E '^SUMMARY: |ERROR: libFuzzer' "$dir/log.txt" || true)
  echo "$name: executions ${executed:-?}; $last; artifacts $found; error reports $stopped"
  [ "$found" -eq 0 ] && [ "$stopped" -eq 0 ] || status=1
done
exit $status
