#!/usr/bin/env bash
# The main job, end to end: installs what is needed and builds (the progress
# goes to build/demo-build.log), then runs a private snmpd on 127.0.0.1 as
# AgentX master, the sensor quv-sn against the simulated SAN of
# tests/fixtures/san/demo.scenario (in a mount namespace of its own, its paths
# on loop devices of the demo's own) and the sub-agent quv-sa, and plays a
# Collector session with snmpset and snmpgetnext: Handshake,
# SetLatencyParams, SetCollectionPeriod, direct reads on the mapped devices,
# GetData immediate and regular (one answer of it dropped and fetched again).
# What came back is printed decoded. Everything it started is stopped at the end;
# the logs stay in the demo's directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/demo"

if [ "${1:-}" != "--inside" ]; then
  mkdir -p "$root/build"
  buildlog="$root/build/demo-build.log"
  echo "== Installing what is needed and building (progress in $buildlog)"
  if ! { bash scripts/deps.sh &&
         cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release &&
         cmake --build "$build" -j "${QUV_JOBS:-$(nproc)}" --target quv-sn quv-sa quv-demo-collector quv_simsan_vendor \
           quv_simsan_scsi; } > "$buildlog" 2>&1; then
    tail -n 20 "$buildlog"
    echo "The build failed; the whole log is $buildlog"
    exit 1
  fi
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # The segment keys are fixed: a private IPC namespace keeps the demo apart
  # from a sensor that may run on this machine.
  exec $SUDO unshare --ipc "$0" --inside
fi

work=$(mktemp -d /tmp/quv-demo.XXXXXX)
pids=()
loops=()
stop_all() {
  # Newest first: the sub-agent, the sensor, then snmpd; then the demo's
  # loop devices.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null || true; done
  loops=()
}
trap stop_all EXIT

. "$root/scripts/private-snmpd.sh"
quv_private_snmpd_files "$work"
mkdir -p "$work/san"
# The demo also lets anyone on this host read the system group.
cat >> "$work/snmpd/snmpd.conf" <<CONF
view systemonly included .1.3.6.1.2.1.1
rocommunity public 127.0.0.1 -V systemonly
CONF
export MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$work/persist"
export VQ_QUV_SENSOR_DIR="$work"

echo "== Starting snmpd on 127.0.0.1:$port, quv-sn in the simulated SAN, quv-sa"
SNMPCONFPATH="$work/snmpd" snmpd -f -Lo -C -c "$work/snmpd/snmpd.conf" -p "$work/snmpd.pid" "udp:127.0.0.1:$port" \
  > "$work/snmpd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/agentx.sock" ] && break; sleep 0.1; done

# The sensor's HBA API reads /etc/hba.conf: in a mount namespace of its own
# that file names the simulated vendor library (docs/simulated-san.md).
# Its four paths are loop devices of the demo's own, on two files of its
# own (one per LUN, each seen through two paths), so the direct reads below
# are real I/O the sensor samples, and touch nothing else.
truncate -s 16M "$work/san/lun-a001.img" "$work/san/lun-a002.img"
for n in 0 1 2 3; do
  loops+=("$(losetup -f --show "$work/san/lun-a00$((n / 2 + 1)).img")")
done
sed -e 's#/dev/loop\([0-3]\)\b#LOOP\1#g' -e "s#LOOP0#${loops[0]}#g; s#LOOP1#${loops[1]}#g" \
  -e "s#LOOP2#${loops[2]}#g; s#LOOP3#${loops[3]}#g" "$root/tests/fixtures/san/demo.scenario" > "$work/san/scenario"
echo "quv.simulated $build/tests/fixtures/san/libquv_simsan_vendor.so" > "$work/san/hba.conf"
QUV_SIMSAN_SCENARIO="$work/san/scenario" QUV_SIMSAN_LOG="$work/san/calls" \
  LD_PRELOAD="$build/tests/fixtures/san/libquv_simsan_scsi.so" \
  unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hba.conf && exec "$@"' \
  "$work/san/hba.conf" "$build/backend/sensor/runtime/quv-sn" -D false > "$work/quv-sn.out" 2>&1 &
sensor=$!
pids+=($sensor)
for _ in $(seq 100); do
  grep -q "quv-sn is running" "$work/log/quv-sn.log" 2>/dev/null && break
  kill -0 "$sensor" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$sensor" 2>/dev/null; then
  echo "quv-sn did not start:"
  tail -n 5 "$work/log/quv-sn.log" "$work/quv-sn.out" 2>/dev/null
  exit 1
fi

SNMPCONFPATH="$work/agent" "$build/backend/subagent/quv-sa" -D false > "$work/quv-sa.out" 2>&1 &
pids+=($!)

tools=(-v2c -c collector -On -Ox -t 2 -r 0 "127.0.0.1:$port")
export SNMPCONFPATH="$work/tools"
for _ in $(seq 100); do
  snmpget "${tools[@]}" "$base.100" 2>&1 | grep -q "No Such Object" || break
  sleep 0.1
done

collector="$build/tests/tools/quv-demo-collector"
# The hex bytes of an answer; one byte of them (0 is the first).
hexOf() { echo "$1" | tr -d '\n' | sed 's/.*Hex-STRING: //'; }
byteOf() {
  local b
  b=$(hexOf "$1" | awk -v n=$(($2 + 1)) '{print $n}')
  [[ $b =~ ^[0-9A-Fa-f]{2}$ ]] || b=00
  echo $((16#$b))
}
numberOf() { echo $(( $(byteOf "$1" 12) << 24 | $(byteOf "$1" 13) << 16 | $(byteOf "$1" 14) << 8 | $(byteOf "$1" 15) )); }
send() { snmpset "${tools[@]}" "$base.100" x "$("$collector" request "$@")" > /dev/null; }

# A setting request: SET on .100, then GETNEXT on .100 until the answer to
# this request number is there.
ask() {
  local number=$1 out
  send "$@"
  for _ in $(seq 15); do
    out=$(snmpgetnext "${tools[@]}" "$base.100")
    if [ "$(numberOf "$out")" = "$number" ] && [ "$(byteOf "$out" 10)" != 20 ]; then
      hexOf "$out" | "$collector" decode
      return
    fi
    sleep 0.2
  done
  echo "(no answer to request #$number within 3 seconds)"
}

# GetData: SET on .100, then the walk from .101, each GETNEXT on the index of
# the answer before, until the end of data or another final answer. With
# DROP=N the Nth answer of data is taken as lost: the GETNEXT goes again on
# the same index, and the same answer comes again.
getdata() {
  local index=101 waits=0 out oid type asked answers=0
  send "$@"
  while true; do
    asked=$index
    out=$(snmpgetnext "${tools[@]}" "$base.$index")
    oid=${out%% *}
    index=${oid##*.}
    type=$(byteOf "$out" 10)
    if [ "$type" = 20 ]; then
      waits=$((waits + 1))
      if [ $waits -gt 25 ]; then echo "(no answer within 5 seconds)"; return; fi
      sleep 0.2
      continue
    fi
    answers=$((answers + 1))
    if [ "$answers" = "${DROP:-0}" ]; then
      echo "(the answer under index $index dropped on purpose: asking again with index $asked)"
      out=$(snmpgetnext "${tools[@]}" "$base.$asked")
      oid=${out%% *}
      index=${oid##*.}
      type=$(byteOf "$out" 10)
      echo "(sent again under index $index:)"
    fi
    hexOf "$out" | "$collector" decode
    [ "$type" = 23 ] || return 0
  done
}

echo
echo "== Handshake"
ask 1 handshake
echo
echo "== SetLatencyParams (programs latency collection)"
ask 2 setlatencyparams
echo
echo "== SetCollectionPeriod 900 s"
ask 3 setcollectionperiod 900
echo
echo "== Direct reads on the mapped devices"
# The sensor samples each device's I/O counters once a second from its
# first sample after the programming on: the reads fall between two samples.
samples() { grep -c "readData" "$work/log/quv-sn.log" 2>/dev/null || true; }
for _ in $(seq 100); do [ "$(samples)" -gt 0 ] && break; sleep 0.1; done
counts=(2000 500 1000 250)
for n in 0 1 2 3; do
  dd if="${loops[n]}" of=/dev/null bs=4k count="${counts[n]}" iflag=direct status=none
  echo "   ${counts[n]} reads of 4 KiB on ${loops[n]}"
done
after=$(samples)
for _ in $(seq 50); do [ "$(samples)" -gt "$after" ] && break; sleep 0.1; done
echo
echo "== GetData, immediate"
getdata 4 getdata immediate
echo
echo "== GetData, regular; its second answer dropped and asked for again"
DROP=2 getdata 5 getdata regular

# QUV_DEMO_STEADY=N keeps the session going N seconds more, a regular GetData
# every 30 s, and prints the bytes each daemon logged meanwhile, per hour.
steady=${QUV_DEMO_STEADY:-0}
if [ "$steady" -gt 0 ]; then
  echo
  echo "== Steady session for $steady s: a regular GetData every 30 s"
  logBytes() { cat "$@" 2>/dev/null | wc -c; }
  sn0=$(logBytes "$work/log/quv-sn.log"*) sa0=$(logBytes "$work/log/quv-sa.log"*) sd0=$(logBytes "$work/snmpd.log")
  start=$SECONDS number=5
  while [ $((SECONDS - start)) -lt "$steady" ]; do
    sleep 30
    number=$((number + 1))
    getdata $number getdata regular > /dev/null
  done
  span=$((SECONDS - start))
  perHour() { echo "$(( ($2 - $1) * 3600 / span )) bytes/hour"; }
  echo "   quv-sn: $(perHour "$sn0" "$(logBytes "$work/log/quv-sn.log"*)")"
  echo "   quv-sa: $(perHour "$sa0" "$(logBytes "$work/log/quv-sa.log"*)")"
  echo "   snmpd:  $(perHour "$sd0" "$(logBytes "$work/snmpd.log")")"
fi

stop_all
echo
echo "== Stopped snmpd, quv-sn and quv-sa. Logs for inspection:"
echo "   quv-sn: $work/log/quv-sn.log"
echo "   quv-sa: $work/log/quv-sa.log"
echo "   snmpd:  $work/snmpd.log"
