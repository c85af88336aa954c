#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test; then builds the
# multi-threaded tests with ThreadSanitizer and runs them; last, builds the
# Debian package and checks it in a throwaway root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DQUV_WERROR=ON -DQUV_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DQUV_WERROR=ON -DQUV_SANITIZE=thread -DQUV_ONLY_LABEL=threads
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads --timeout 300

# The Debian package: a Release build under /usr packed with cpack, then
# installed, run, removed and purged in a throwaway root, and read by lintian.
deb=$(bash scripts/package.sh build/package | tail -n 1)
# (It needs root, for dpkg to chroot into that root; without, it says so and is skipped.)
bash tests/package/check_package.sh "$deb" || [ $? = 77 ]
