#!/usr/bin/env bash
# Builds every benchmark of the project in a Release build of its own, runs
# them one after the other and prints one table of ratios against the
# references each benchmark measures in the same run (bench/table.py).
#
#   bench/run-all.sh [output-dir]
#
# Environment: QUV_BENCH_BUILD_DIR (default build/bench), QUV_BENCH_JOBS
# (parallel build jobs, default 3), QUV_BENCH_REPETITIONS (repetitions of the
# sampling and captured-data benchmarks, interleaved, default 9: their rows
# give the median and the range of the ratios), QUV_BENCH_ONLY (the benchmarks
# to run, by target name, "host_cost" for bench/host-cost.sh; default all:
# e.g. QUV_BENCH_ONLY="bench_subagent bench_sensor_roundtrip host_cost" reruns
# the figures that want a quiet machine). Beside each benchmark's output,
# NAME.load holds the load average when it started and when it ended. The JSON and console output of each
# benchmark stay in the output directory (default: a new one under /tmp).
#
# Two benchmarks need root, as the tests that start the same parts do: the
# sub-agent benchmark starts a private snmpd on 127.0.0.1, quv-sa and the
# test suite's fake sensor in a private IPC namespace, and the data-manager
# benchmark enters the simulated SAN's mount namespace. As another user they
# are left out and their rows read n/a. A benchmark that is not
# built or fails reads n/a as well; the others still run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${QUV_BENCH_BUILD_DIR:-build/bench}
jobs=${QUV_BENCH_JOBS:-3}
repetitions=${QUV_BENCH_REPETITIONS:-9}
out=${1:-$(mktemp -d /tmp/quv-bench.XXXXXX)}
mkdir -p "$out"

# target name, then the path of its program under the build directory
benchmarks=(
  "bench_sensor_latency bench/latency/bench_sensor_latency"
  "bench_sensor_data bench/sensordata/bench_sensor_data"
  "bench_sensor_iotree bench/iotree/bench_sensor_iotree"
  "bench_data_manager bench/datamanager/bench_data_manager"
  "bench_scopeagent bench/scopeagent/bench_scopeagent"
  "bench_subagent bench/subagent/bench_subagent"
  "bench_sensor_roundtrip bench/sensor/bench_sensor_roundtrip"
)
# Wanted: in QUV_BENCH_ONLY, or everything when it is empty.
wanted() { [ -z "${QUV_BENCH_ONLY:-}" ] || grep -qw -- "$1" <<< "$QUV_BENCH_ONLY"; }
loadnow() { cut -d' ' -f1 /proc/loadavg; }

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
echo "== configure $build (Release, benchmarks on)" >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUV_BUILD_BENCH=ON "${launcher[@]}" > "$out/configure.log" 2>&1 ||
  { echo "configure failed; see $out/configure.log" >&2; exit 1; }

# Only the targets this configuration defines (some need optional parts).
known=$(cmake --build "$build" --target help 2>/dev/null)
for entry in "${benchmarks[@]}"; do
  set -- $entry
  wanted "$1" || continue
  if ! grep -qw -- "$1" <<< "$known"; then
    echo "== $1: not defined in this build" >&2
    continue
  fi
  echo "== build $1" >&2
  cmake --build "$build" -j "$jobs" --target "$1" >> "$out/build.log" 2>&1 || echo "   failed; see $out/build.log" >&2
done

if wanted host_cost; then
  # The daemons and fixtures bench/host-cost.sh starts.
  echo "== build the daemons (host cost)" >&2
  cmake --build "$build" -j "$jobs" --target quv-sn quv-sa quv-sca quv_zelsim quv_simsan_vendor quv_simsan_scsi \
    quv-demo-collector quv-generate-san >> "$out/build.log" 2>&1 || echo "   failed; see $out/build.log" >&2
fi

for entry in "${benchmarks[@]}"; do
  set -- $entry
  wanted "$1" || continue
  program="$root/$build/$2"
  if [ ! -x "$program" ]; then
    echo "== $1: not built" >&2
    continue
  fi
  if { [ "$1" = bench_subagent ] || [ "$1" = bench_data_manager ] || [ "$1" = bench_sensor_roundtrip ]; } &&
    [ "$(id -u)" -ne 0 ]; then
    echo "== $1: needs root (a private namespace); left out" >&2
    continue
  fi
  echo "== run $1" >&2
  extra=()
  # Figures whose goals are ratios near their limit: repeated and
  # interleaved, so that each ratio comes from the same moments of the run.
  case $1 in
    bench_sensor_latency | bench_sensor_data)
      extra=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true) ;;
  esac
  # Each benchmark runs from the output directory, so that nothing it leaves
  # lands in the source tree.
  before=$(loadnow)
  (cd "$out" && "$program" "${extra[@]}" --benchmark_out="$out/$1.json" --benchmark_out_format=json) > "$out/$1.txt" 2>&1 ||
    echo "   $1 ended with status $?; see $out/$1.txt" >&2
  echo "$before $(loadnow)" > "$out/$1.load"
done

# The host's cost of the daemons: idle wake-ups, sampling against iostat,
# start-up on 16,000 paths (bench/host-cost.sh; root and sysstat).
if wanted host_cost; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "== host_cost: needs root (private namespaces); left out" >&2
  else
    echo "== run host_cost" >&2
    QUV_BENCH_BUILD_DIR="$build" bench/host-cost.sh "$out/host-cost" > "$out/host-cost.txt" 2>&1 ||
      echo "   host_cost ended with status $?; see $out/host-cost.txt" >&2
  fi
fi

load=$(cut -d' ' -f1-3 /proc/loadavg)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
echo "Machine: $(nproc) CPUs, ${cpu:-unknown CPU}, load average $load; $(date -u '+%Y-%m-%d %H:%M UTC');" \
  "commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo
python3 "$root/bench/table.py" "$out"
echo
echo "Raw output: $out" >&2
