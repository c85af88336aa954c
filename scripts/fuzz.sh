#!/usr/bin/env bash
# Fuzzes the decoders of outside input with libFuzzer for a given number of
# seconds each (default 60):
#   scripts/fuzz.sh [seconds] [target ...]
# Targets (all by default): nap_fuzz (Collector messages), diskstats_fuzz
# (the diskstats scanner against sscanf), scsi_fuzz (INQUIRY, VPD 0x83 and
# REPORT LUNS answers), scope_agent_fuzz (commands quv-sca decodes and vendor
# event data through consolidation, every answer decoded by the sensor),
# scope_answer_fuzz (answers the sensor decodes), backup_line_fuzz (the
# Collector backup file's lines) and cli_reply_fuzz (quv-cli's reading of
# the sensor's replies).
# QUV_FUZZ_PARALLEL (default 1) targets run at once, each in one process.
# Builds with clang in build/fuzz, apart from the normal gcc build. Seeds:
# tests/fixtures/nap/*.bin for the message layer; the other targets write
# their own from their encoders (QUV_FUZZ_SEEDS). The grown corpora stay in
# build/fuzz/corpus/<target> between runs; each target's output is in
# build/fuzz/<target>.log. A finding stops its target, leaves the input in
# build/fuzz/<target>-crash-* (or leak-, timeout-) and makes the script end
# with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
all="nap_fuzz diskstats_fuzz scsi_fuzz scope_agent_fuzz scope_answer_fuzz backup_line_fuzz cli_reply_fuzz"
targets=${*:-$all}
parallel=${QUV_FUZZ_PARALLEL:-1}
dir=build/fuzz
flags="-fsanitize=fuzzer-no-link"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUV_SANITIZE=address,undefined -DQUV_BUILD_TESTS=OFF -DQUV_BUILD_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
# shellcheck disable=SC2086
cmake --build "$dir" -j 4 --target $targets

# Seeds missing from the kept corpus (cp -n fails on a skipped file with some
# coreutils versions).
seed() {
  local target=$1 corpus=$dir/corpus/$1 seeds
  mkdir -p "$corpus"
  if [ "$target" = nap_fuzz ]; then
    seeds=tests/fixtures/nap
  else
    seeds=$dir/seeds/$target
    rm -rf "$seeds"
    mkdir -p "$seeds"
    QUV_FUZZ_SEEDS=$seeds "$dir/fuzz/$target"
  fi
  for file in "$seeds"/*; do
    [ -e "$corpus/$(basename "$file")" ] || cp "$file" "$corpus/"
  done
}

run() {
  local target=$1
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "./fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$target-" "corpus/$target" >"$target.log" 2>&1)
}

status=0
pids=()
names=()
for target in $targets; do
  seed "$target"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then result=ok; else result=FINDING; status=1; fi
  # The run's figures: executions, coverage and features, corpus size.
  echo "${names[$i]}: $result; $(grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$dir/${names[$i]}.log" | tr '\n' ' ')"
done
exit $status
