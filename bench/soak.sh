#!/usr/bin/env bash
# A soak run of the suite (not part of the tests):
#
#   bench/soak.sh SECONDS [output-dir]
#
# Starts what the tests start, in a temporary directory and a private IPC
# namespace: snmpd on 127.0.0.1 as AgentX master, the sensor side, quv-sa
# and quv-sca on the simulated vendor event library. A Collector (snmpset and
# snmpgetnext) drains GetData as fast as snmpd answers, events are fired at
# quv-sca every second, and the RSS, CPU time and open descriptors of every
# daemon are sampled every QUV_SOAK_INTERVAL seconds (default 5) into
# samples.csv. At the end it prints per daemon whether growth stopped, and
# exits 1 when it did not.
#
# The sensor side is one command line, QUV_SOAK_SENSOR. By default it is the
# test suite's fake sensor, which answers every GetData with
# QUV_FAKE_SENSOR_UNITS units; while that stand-in runs, this script also
# plays the sensor's side of quv-sca (bench/soak.py scope). Set
# QUV_SOAK_SCOPE_DRIVER=0 when the sensor named drives quv-sca itself.
#
# The programs come from QUV_SOAK_BUILD_DIR (default build/bench, a Release
# build made when missing); point it at a sanitizer build (such as the one
# scripts/test.sh makes, build/asan) for a shorter run under AddressSanitizer:
# a report of the sanitizer in a daemon's output fails the run too. Needs
# root (or sudo) for the IPC namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${QUV_SOAK_BUILD_DIR:-build/bench}
seconds=${1:?usage: bench/soak.sh SECONDS [output-dir]}

if [ "${QUV_SOAK_INSIDE:-}" != 1 ]; then
  out=${2:-$(mktemp -d /tmp/quv-soak.XXXXXX)}
  mkdir -p "$out"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUV_BUILD_BENCH=ON > "$out/configure.log"
  fi
  cmake --build "$build" -j "${QUV_SOAK_JOBS:-3}" --target quv-sa quv-sca quv-test-fake-sensor quv_zelsim \
    > "$out/build.log" || { echo "build failed; see $out/build.log" >&2; exit 1; }
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # The shared-memory keys are fixed: a private IPC namespace keeps the soak
  # apart from any sensor on this machine.
  exec $SUDO env QUV_SOAK_INSIDE=1 "$(command -v unshare)" --ipc "$0" "$seconds" "$out"
fi

out=$2
bin="$root/$build"
work=$(mktemp -d /tmp/quv-soak-run.XXXXXX)
export VQ_QUV_SENSOR_DIR="$work"
export MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$work/persist"
export QUV_FAKE_SENSOR_UNITS=${QUV_FAKE_SENSOR_UNITS:-200}
# Under AddressSanitizer freed memory would sit in its quarantine and RSS
# would grow without a leak: reuse it at once; leaks are reported at exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0}
sensor_cmd=${QUV_SOAK_SENSOR:-"$bin/tests/subagent/quv-test-fake-sensor"}
interval=${QUV_SOAK_INTERVAL:-5}

names=()
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  cp -r "$work/log" "$out/" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME COMMAND...: a daemon in the foreground, its output in $out/NAME.out.
start() {
  local name=$1
  shift
  "$@" > "$out/$name.out" 2>&1 &
  names+=("$name")
  pids+=($!)
}
# until SECONDS COMMAND...: waits until the command succeeds.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" > /dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "gave up waiting for: $*" >&2; return 1; }
    sleep 0.1
  done
}

. "$root/scripts/private-snmpd.sh"
quv_private_snmpd_files "$work"

start snmpd env SNMPCONFPATH="$work/snmpd" snmpd -f -Lo -C -c "$work/snmpd/snmpd.conf" -p "$work/snmpd.pid" \
  "udp:127.0.0.1:$port"
until_true 10 test -S "$work/agentx.sock"

# shellcheck disable=SC2086  # the sensor's command line is split into words on purpose
start sensor $sensor_cmd
until_true 15 test -f "$work/quv-sn.pid"

start quv-sa env SNMPCONFPATH="$work/agent" "$bin/backend/subagent/quv-sa" -D false

printf 'adapter 20000000c9000001 10000000c9000001\n' > "$work/zel.scenario"
start quv-sca env VQ_LIBZEL_PATH="$bin/tests/fixtures/zel/libquv_zelsim.so" QUV_ZEL_SCENARIO="$work/zel.scenario" \
  QUV_ZEL_CONTROL="$work/zelctl" "$bin/backend/scopeagent/quv-sca" -D false

tools=(-v2c -c collector -On -Ox -t 2 -r 1 "127.0.0.1:$port")
export SNMPCONFPATH="$work/tools"
registered() {
  local answer
  answer=$(snmpget "${tools[@]}" "$base.100" 2>&1) || true
  [[ $answer == *" = "* && $answer != *"No Such Object"* ]]
}
until_true 20 registered

if [ "${QUV_SOAK_SCOPE_DRIVER:-1}" = 1 ]; then
  python3 "$root/bench/soak.py" scope "$work" "$work/zelctl" "$seconds" > "$out/scope.out" 2>&1 &
  scope_pid=$!
fi

# Samples every daemon: elapsed seconds, RSS, user + system CPU seconds, open
# descriptors, threads.
hz=$(getconf CLK_TCK)
sample() {
  local t=$1 i pid rss threads
  for i in "${!pids[@]}"; do
    pid=${pids[$i]}
    [ -r "/proc/$pid/stat" ] || continue
    read -r -a stat < "/proc/$pid/stat" || continue
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
    echo "$t,${names[$i]},$pid,$rss,$(awk -v u="${stat[13]}" -v s="${stat[14]}" -v hz="$hz" \
      'BEGIN {printf "%.2f", (u + s) / hz}'),$(ls "/proc/$pid/fd" | wc -l),$threads"
  done >> "$out/samples.csv"
}
echo "elapsed_s,daemon,pid,rss_kib,cpu_s,fds,threads" > "$out/samples.csv"
(
  begin=$SECONDS
  while [ $((SECONDS - begin)) -le "$seconds" ]; do
    sample $((SECONDS - begin))
    sleep "$interval"
  done
) &
sampler=$!

# The Collector: a GetData request (QUV_SOAK_GETDATA, the hex bytes of the
# message; by default the 33-byte message header alone, sender 127.0.0.1,
# which the fake sensor answers), then GETNEXT from 101 on, acknowledging each answer, until end
# of data; again and again until the time is up. Every answer is counted by
# its response type (byte 10): 23 data, 24 end of data, 20 not available.
request() { printf '0c00000006020102%02x02000600000001067f0000010a000000070c000000010201' "$1"; }
getdata=${QUV_SOAK_GETDATA:-$(request 4)}
units=0 ends=0 waits=0 other=0 failed=0
deadline=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
  snmpset "${tools[@]}" "$base.100" x "$getdata" > /dev/null 2>&1 || { failed=$((failed + 1)); continue; }
  index=101
  for _ in $(seq 2000); do
    [ "$SECONDS" -lt "$deadline" ] || break
    answer=$(snmpgetnext "${tools[@]}" "$base.$index" 2>&1) || { failed=$((failed + 1)); break; }
    oid=${answer%% *}
    index=${oid##*.}
    [[ $index =~ ^[0-9]+$ ]] || { failed=$((failed + 1)); break; }
    type=$(echo "$answer" | tr -d '\n' | sed 's/.*Hex-STRING: //' | awk '{print $11}')
    case $type in
      17) units=$((units + 1)) ;;  # 0x17 = 23
      18) ends=$((ends + 1)); break ;;
      14) waits=$((waits + 1)) ;;
      *) other=$((other + 1)); break ;;
    esac
  done
done
echo "collector: $units data units, $ends ends of data, $waits not available, $other other answers," \
  "$failed failed calls in ${seconds} s" \
  > "$out/collector.txt"
wait "$sampler" || true
[ -z "${scope_pid:-}" ] || wait "$scope_pid" || true
cat "$out/scope.out" 2> /dev/null || true

# A clean stop of every daemon, then nothing of theirs may be left.
for i in "${!pids[@]}"; do kill "${pids[$i]}" 2> /dev/null || true; done
for i in "${!pids[@]}"; do wait "${pids[$i]}" 2> /dev/null || true; done
pids=()
left=$(cd "$work" && ls quv-*.pid *.fifo 2> /dev/null || true)
[ -z "$left" ] || echo "left behind after a clean stop: $left"
[ -z "$(ipcs -m | awk 'NR > 3 && NF')" ] || { echo "shared memory left behind:"; ipcs -m; }

# Programs built with a sanitizer report at their exit into their output.
reports=$(grep -l -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$out"/*.out 2> /dev/null || true)
[ -z "$reports" ] || echo "sanitizer reports in: $reports"

python3 "$root/bench/soak.py" report "$out/samples.csv" "$out/collector.txt" && [ -z "$reports" ]
