#!/usr/bin/env bash
# What the suite's daemons cost the host they run on (not part of the tests):
#
#   bench/host-cost.sh [output-dir]
#
# In a temporary directory, a private IPC namespace and the simulated SAN
# (docs/simulated-san.md), with snmpd on 127.0.0.1 as AgentX master:
#
# 1. Idle wake-ups. quv-sca, quv-sn on 1,000 paths (10 targets, 50 LUNs, 2
#    ports) and quv-sa run, not programmed; after QUV_HOST_SETTLE seconds
#    (default 5) the voluntary context switches of every thread of each are
#    counted over QUV_HOST_IDLE_SECONDS (default 20; 0 leaves this out):
#    idle.csv, a line a thread and a line a daemon.
# 2. Sampling against iostat. For this machine's /proc/diskstats and for
#    synthetic diskstats files of 1,000 and 16,000 devices (one line a path of
#    a simulated SAN of that size: 10 targets of 50 or 800 LUNs, 2 ports),
#    quv-sn is started on that SAN (its start-up CPU and time are recorded)
#    with VQ_QUV_DISKSTATS naming the file, latency is programmed (Handshake,
#    SetLatencyParams), and over QUV_HOST_SAMPLING_SECONDS (default 20) the
#    sensor's CPU (all threads, to the nanosecond from their schedstat) is
#    measured while `iostat -x -p ALL 1` runs
#    as many samples at the same time; iostat reads /proc/diskstats alone, so
#    for a synthetic file it runs in a mount namespace of its own where that
#    file is bind mounted over /proc/diskstats. A writer advances every
#    device's counters each second, in place. sampling.csv: source, devices,
#    sensor CPU seconds, iostat CPU seconds, seconds, sensor start-up CPU and
#    wall seconds, load average before and after; threads-SOURCE.csv: the
#    sensor's CPU thread by thread over the same window.
#
# QUV_HOST_SOURCES chooses the sources (default "proc 1000 16000").
# The programs come from QUV_BENCH_BUILD_DIR (default build/bench, Release;
# bench/run-all.sh builds them). Needs root (IPC and mount namespaces) and
# sysstat (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${QUV_BENCH_BUILD_DIR:-build/bench}

if [ "${QUV_HOST_INSIDE:-}" != 1 ]; then
  out=${1:-$(mktemp -d /tmp/quv-host.XXXXXX)}
  mkdir -p "$out"
  [ "$(id -u)" -eq 0 ] || { echo "bench/host-cost.sh needs root (IPC and mount namespaces)" >&2; exit 1; }
  command -v iostat > /dev/null || { echo "bench/host-cost.sh needs iostat (sysstat)" >&2; exit 1; }
  exec env QUV_HOST_INSIDE=1 "$(command -v unshare)" --ipc "$0" "$out"
fi

out=$1
bin="$root/$build"
work=$(mktemp -d /tmp/quv-host-run.XXXXXX)
export VQ_QUV_SENSOR_DIR="$work"
export MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$work/persist"
settle=${QUV_HOST_SETTLE:-5}
idle=${QUV_HOST_IDLE_SECONDS:-20}
sampling=${QUV_HOST_SAMPLING_SECONDS:-20}
helper="$root/bench/host_cost.py"

names=()
pids=()
writer=""
cleanup() {
  [ -z "$writer" ] || kill "$writer" 2> /dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  cp -r "$work/log" "$out/" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/scripts/suite-lib.sh"
. "$root/scripts/private-snmpd.sh"
quv_private_snmpd_files "$work" v2c
quv_start_snmpd "$work" >&2

quv_zel "$work" "$bin"

tools=("${security[@]}" -On -Ox -t 2 -r 1 "127.0.0.1:$port")
export SNMPCONFPATH="$work/tools"
collector="$bin/tests/tools/quv-demo-collector"
load() { cut -d' ' -f1 /proc/loadavg; }

# start_all LUNS [DISKSTATS]: quv-sca, quv-sn on a SAN of 10 targets of
# LUNS LUNs through 2 ports (reading DISKSTATS when given), then quv-sa. Sets
# sca, sn, sa, startup_cpu and startup_s (CPU and wall seconds from the
# sensor's start to its "quv-sn is running").
start_all() {
  local luns=$1 diskstats=${2:-} san="$work/san-$1" began
  # The sensor's shutdown ends quv-sca too: each start has its own.
  quv_start quv-sca env "${zel[@]}" QUV_ZEL_CONTROL="$work/zelctl" "$bin/backend/scopeagent/quv-sca" -D false
  sca=${pids[-1]}
  quv_until 20 "quv-sca's fifos" test -p "$work/quvscacmd.fifo" -a -p "$work/quvscaout.fifo" >&2
  rm -rf "$san"
  mkdir -p "$san/dev"
  "$bin/tests/tools/quv-generate-san" "$san/dev" 10 "$luns" 2 > "$san/scenario"
  echo "quv.simulated $bin/tests/fixtures/san/libquv_simsan_vendor.so" > "$san/hba.conf"
  rm -f "$work/log/quv-sn.log"
  began=$(date +%s.%N)
  quv_start quv-sn env "${zel[@]}" ${diskstats:+VQ_QUV_DISKSTATS="$diskstats"} QUV_SIMSAN_SCENARIO="$san/scenario" \
    LD_PRELOAD="$bin/tests/fixtures/san/libquv_simsan_scsi.so" \
    "${quv_in_san[@]}" "$san/hba.conf" "$bin/backend/sensor/runtime/quv-sn" -D false
  sn=${pids[-1]}
  quv_until 300 "the sensor" grep -q "quv-sn is running" "$work/log/quv-sn.log" >&2
  startup_s=$(python3 -c "print('%.2f' % ($(date +%s.%N) - $began))")
  startup_cpu=$(python3 -c "import sys; sys.path.insert(0, '$root/bench'); import host_cost; print('%.3f' % host_cost.cpu_of($sn))")
  quv_start quv-sa env SNMPCONFPATH="$work/agent" "$bin/backend/subagent/quv-sa" -D false
  sa=${pids[-1]}
  quv_until 20 "quv-sa's registration with snmpd" quv_registered >&2
}

stop_all() {
  kill "$sa" "$sn" 2> /dev/null || true
  wait "$sa" "$sn" 2> /dev/null || true
  kill "$sca" 2> /dev/null || true
  wait "$sca" 2> /dev/null || true
  names=("${names[@]:0:${#names[@]}-3}")
  pids=("${pids[@]:0:${#pids[@]}-3}")
}

# 1. Idle wake-ups (QUV_HOST_IDLE_SECONDS=0 leaves them out).
if [ "$idle" != 0 ]; then
  start_all 50
  sleep "$settle"
  echo "== idle: voluntary context switches over $idle s (load $(load))" >&2
  {
    echo "# load $(load) before"
    python3 "$helper" switches "$idle" quv-sn="$sn" quv-sa="$sa" quv-sca="$sca"
    echo "# load $(load) after"
  } > "$out/idle.csv"
  grep ",all," "$out/idle.csv" >&2
  stop_all
fi

# 2. Sampling against iostat.
echo "source,devices,sensor_cpu_s,iostat_cpu_s,seconds,startup_cpu_s,startup_s,load_before,load_after" \
  > "$out/sampling.csv"
number=0
for source in ${QUV_HOST_SOURCES:-proc 1000 16000}; do
  if [ "$source" = proc ]; then
    # A SAN of about as many paths as the machine has devices, as for the
    # synthetic files.
    file=""
    devices=$(wc -l < /proc/diskstats)
    luns=$(((devices + 19) / 20))
  else
    luns=$((source / 20))
    file="$work/diskstats-$source"
    devices=$source
    python3 "$helper" diskstats "$file" 10 "$luns" 2 100000 &
    writer=$!
    quv_until 10 "the diskstats file" test -s "$file" >&2
  fi
  start_all "$luns" "$file"
  number=$((number + 1))
  quv_ask "$number" handshake > "$out/programming-$source.txt" 2>&1
  number=$((number + 1))
  quv_ask "$number" setlatencyparams >> "$out/programming-$source.txt" 2>&1
  sleep 3
  before=$(load)
  python3 "$helper" cpu "$sampling" "$sn" "$out/threads-$source.csv" > "$work/sensor.cpu" &
  measuring=$!
  python3 "$helper" iostat "$sampling" $file > "$work/iostat.cpu"
  wait "$measuring"
  echo "$source,$devices,$(cat "$work/sensor.cpu"),$(cat "$work/iostat.cpu"),$sampling,$startup_cpu,$startup_s,$before,$(load)" \
    >> "$out/sampling.csv"
  tail -n1 "$out/sampling.csv" >&2
  stop_all
  if [ -n "$writer" ]; then
    kill "$writer" 2> /dev/null || true
    wait "$writer" 2> /dev/null || true
    writer=""
  fi
done
