#!/usr/bin/env bash
# Fuzzes the Collector message layer (request decoding and response parsing)
# with libFuzzer for a given number of seconds (default 60):
#   scripts/fuzz.sh [seconds]
# Builds the libraries and the target with clang in build/fuzz, apart from
# the normal gcc build, seeds the corpus with tests/fixtures/nap/*.bin and
# keeps the grown corpus in build/fuzz/corpus between runs. A finding stops
# the run with a non-zero status and leaves its input in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
flags="-fsanitize=fuzzer-no-link"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUV_SANITIZE=address,undefined -DQUV_BUILD_TESTS=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$dir" -j 4 --target vq_nap

includes=""
for d in tests/nap framework/nap/include backend/nap/nap/include backend/nap/csp/include framework/base/include \
         framework/os/include backend/common/include backend/os/common/include backend/system/include \
         backend/sensor/agentcommon/include; do
  includes="$includes -I$d"
done
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all $includes \
  fuzz/NapFuzz.cpp "$dir/framework/nap/libvq_nap.a" "$dir/framework/base/libvq_base.a" \
  "$dir/framework/os/libvq_os.a" "$dir/framework/base/libvq_base.a" -lpthread -o "$dir/nap_fuzz"

mkdir -p "$dir/corpus"
# Seeds missing from the kept corpus (cp -n fails on a skipped file with some
# coreutils versions).
for seed in tests/fixtures/nap/*.bin; do
  [ -e "$dir/corpus/$(basename "$seed")" ] || cp "$seed" "$dir/corpus/"
done
cd "$dir"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ./nap_fuzz -max_total_time="$seconds" -max_len=4096 \
  -print_final_stats=1 corpus
