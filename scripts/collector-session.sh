#!/usr/bin/env bash
# A Collector session with the whole suite, as the demo shows it and the
# integration test checks it:
#
#   scripts/collector-session.sh BUILD_DIR [WORK_DIR]
#
# Starts, in WORK_DIR (a new temporary directory by default), a private snmpd
# on 127.0.0.1 as AgentX master, quv-sca on the simulated vendor event
# library (tests/fixtures/zel), the sensor quv-sn in the simulated SAN of
# tests/fixtures/san/demo.scenario (its paths on loop devices of the
# session's own) and quv-sa. Then it plays the Collector through snmpd only,
# with snmpset and snmpgetnext over SNMPv3 at authPriv (a community and a
# request without privacy are shown refused first): Handshake, SetLatencyParams, SetScopeParams,
# SetCollectionPeriod; direct reads on the mapped devices and events fired at
# the vendor library; GetData immediate (which has the sensor collect at
# once), then more reads and events and a regular GetData after the next
# collection, one answer of it taken as lost and asked for again. Every answer is printed decoded. At the end everything
# is stopped, the session checks that nothing was left behind and names the
# logs, which stay in WORK_DIR.
#
# Collections fall on 900-second boundaries of the sensor's clock: the sensor
# runs under libfaketime at QUV_SESSION_CLOCK times (default 60) the real
# speed, its clock set so that its first collection comes about
# QUV_SESSION_LEAD (default 8) seconds after its start. The scope agent keeps
# the real clock.
#
# Needs root (or sudo): the session runs in IPC, PID and mount namespaces of
# its own, so that the fixed shared-memory keys touch no other sensor and
# every process it started ends with it, even when it is killed. Exits 0
# when every request was answered and the stop was clean.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: scripts/collector-session.sh BUILD_DIR [WORK_DIR]}" && pwd)

if [ "${QUV_SESSION_INSIDE:-}" != 1 ]; then
  work=${2:-$(mktemp -d /tmp/quv-session.XXXXXX)}
  mkdir -p "$work"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # The session is the first process of a PID namespace: when it ends, the
  # kernel ends whatever it left running.
  exec $SUDO env QUV_SESSION_INSIDE=1 QUV_DEMO_STEADY="${QUV_DEMO_STEADY:-0}" \
    QUV_SESSION_CLOCK="${QUV_SESSION_CLOCK:-60}" QUV_SESSION_LEAD="${QUV_SESSION_LEAD:-8}" \
    "$(command -v unshare)" --ipc --pid --fork --kill-child --mount-proc bash "$0" "$build" "$work"
fi
work=$2

sn="$build/backend/sensor/runtime/quv-sn"
sa="$build/backend/subagent/quv-sa"
sca="$build/backend/scopeagent/quv-sca"
vendor="$build/tests/fixtures/san/libquv_simsan_vendor.so"
scsi="$build/tests/fixtures/san/libquv_simsan_scsi.so"
zel="$build/tests/fixtures/zel/libquv_zelsim.so"
collector="$build/tests/tools/quv-demo-collector"
for f in "$sn" "$sa" "$sca" "$vendor" "$scsi" "$zel" "$collector"; do
  [ -e "$f" ] || { echo "missing: $f (build it first)" >&2; exit 2; }
done
. "$root/scripts/suite-lib.sh"
out=$work
quv_find_faketime || { echo "libfaketime is missing (Debian package libfaketime)" >&2; exit 2; }

# ------------------------------------------------------------ processes

names=()
pids=()
loops=()
# stop_all: each daemon in turn, newest first (quv-sa, the sensor, which
# ends quv-sca with its ShutDown, quv-sca, snmpd), with SIGTERM and then,
# after 15 seconds, SIGKILL; then the loop devices. Sets "unclean" to the
# daemons that needed SIGKILL or ended with another status than 0.
unclean=""
stop_all() {
  local i status
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2> /dev/null || true
    for _ in $(seq 150); do kill -0 "${pids[i]}" 2> /dev/null || break; sleep 0.1; done
    if kill -0 "${pids[i]}" 2> /dev/null; then
      kill -9 "${pids[i]}" 2> /dev/null || true
      unclean+=" ${names[i]}(killed)"
    fi
    status=0
    wait "${pids[i]}" 2> /dev/null || status=$?
    quv_faketime_cleanup "${pids[i]}"
    [ "$status" = 0 ] || [[ $unclean == *"${names[i]}("* ]] || unclean+=" ${names[i]}(status $status)"
  done
  pids=()
  names=()
  for l in "${loops[@]}"; do losetup -d "$l" 2> /dev/null || true; done
  loops=()
}
trap stop_all EXIT
trap 'exit 143' TERM INT

# fail TEXT FILES...: says what failed, shows the end of the logs, ends.
fail() {
  echo "$1"
  shift
  tail -n 5 "$@" 2> /dev/null || true
  exit 1
}

. "$root/scripts/private-snmpd.sh"
quv_private_snmpd_files "$work"
mkdir -p "$work/san" "$work/zel"
# Anyone on this host may also read the system group.
cat >> "$work/snmpd/snmpd.conf" << CONF
view systemonly included .1.3.6.1.2.1.1
rocommunity public 127.0.0.1 -V systemonly
CONF
export MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$work/persist"
export VQ_QUV_SENSOR_DIR="$work"
snlog="$work/log/quv-sn.log"

echo "== Starting snmpd, quv-sca, quv-sn in the simulated SAN, quv-sa"
quv_start_snmpd "$work" || fail "snmpd did not start" "$work/snmpd.out"

# The vendor event library sees the SAN's adapter port by port (boards 0
# and 1); the session fires events through its control fifo.
cat > "$work/zel/scenario" << SCENARIO
adapter 20000000c9000001 10000000c9000001
adapter 20000000c9000001 10000000c9000002
SCENARIO
zelEnv=(VQ_LIBZEL_PATH="$zel" QUV_ZEL_SCENARIO="$work/zel/scenario")
quv_start quv-sca env "${zelEnv[@]}" QUV_ZEL_CONTROL="$work/zel/control" QUV_ZEL_JOURNAL="$work/zel/journal" \
  "$sca" -D false
quv_until 20 "quv-sca's fifos" test -p "$work/quvscaout.fifo" -a -p "$work/quvscacmd.fifo" ||
  fail "quv-sca did not start" "$work/quv-sca.out" "$work"/log/quv-sca.log

# The HBA API reads /etc/hba.conf: in the sensor's own mount namespace that
# file names the simulated vendor library (docs/simulated-san.md). Its four
# paths are loop devices on two files of the session's own (one per LUN,
# each seen through two paths), so the reads below are real I/O the sensor
# samples, and touch nothing else.
truncate -s 16M "$work/san/lun-a001.img" "$work/san/lun-a002.img"
for n in 0 1 2 3; do
  loop=$(losetup -f --show "$work/san/lun-a00$((n / 2 + 1)).img") || fail "no loop device could be attached"
  loops+=("$loop")
done
sed -e 's#/dev/loop\([0-3]\)\b#LOOP\1#g' -e "s#LOOP0#${loops[0]}#g; s#LOOP1#${loops[1]}#g" \
  -e "s#LOOP2#${loops[2]}#g; s#LOOP3#${loops[3]}#g" "$root/tests/fixtures/san/demo.scenario" > "$work/san/scenario"
echo "quv.simulated $vendor" > "$work/san/hba.conf"

# The sensor's clock: fast, and set so that its first collection falls
# QUV_SESSION_LEAD seconds after its start.
fast=$QUV_SESSION_CLOCK
lead=$((QUV_SESSION_LEAD * fast))
# The longest real wait for the next collection, with a margin for a slow
# (sanitizer) build.
period=$((900 / fast + 25))
realStart=$(date +%s.%N)
firstBoundary=$(( ( (${realStart%.*} + lead) / 900 + 1) * 900 ))
offset=$((firstBoundary - lead - ${realStart%.*}))
# Real seconds until the sensor's next collection.
untilCollection() {
  awk -v now="$(date +%s.%N)" -v start="$realStart" -v first="$firstBoundary" -v lead="$lead" -v fast="$fast" \
    'BEGIN { t = first - lead + (now - start) * fast; r = 900 - (t % 900); printf "%.1f\n", r / fast }'
}
# Its heartbeat period is stretched by the clock's factor, so that it renews
# its pid file and checks quv-sa's and quv-sca's at their real-clock pace
# (240 s) rather than taking each of their renewals as missed.
quv_start quv-sn env "${zelEnv[@]}" QUV_SIMSAN_SCENARIO="$work/san/scenario" QUV_SIMSAN_LOG="$work/san/calls" \
  LD_PRELOAD="$scsi $faketime" FAKETIME="+$offset x$fast" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  "${quv_in_san[@]}" "$work/san/hba.conf" "$sn" -D false -b "$((240 * fast))"
sensor=${pids[-1]}
running() { grep -q "quv-sn is running" "$snlog" || ! kill -0 "$sensor"; }
quv_until 30 "the sensor" running || true
kill -0 "$sensor" 2> /dev/null && grep -q "quv-sn is running" "$snlog" ||
  fail "quv-sn did not start:" "$snlog" "$work/quv-sn.out"

quv_start quv-sa env SNMPCONFPATH="$work/agent" "$sa" -D false
# The Collector speaks SNMPv3 at authPriv: its user and passphrases are in
# $work/tools/snmp.conf (scripts/private-snmpd.sh).
tools=("${security[@]}" -On -Ox -t 2 -r 0 "127.0.0.1:$port")
export SNMPCONFPATH="$work/tools"
registered() { ! snmpget "${tools[@]}" "$base.100" 2>&1 | grep -q "No Such Object\|Timeout"; }
quv_until 20 "quv-sa's registration with snmpd" registered || fail "quv-sa did not register" "$work/quv-sa.out"

# Only the Collector's user, authenticated and encrypted, reaches the sensor:
# a SET with a community (SNMPv2c) or at SNMPv3 without privacy is refused
# before it reaches the sub-agent.
refused() {
  local what=$1 answer
  shift
  if answer=$(snmpset "$@" -On -t 1 -r 0 "127.0.0.1:$port" "$base.100" x "$("$collector" request 99 handshake)" 2>&1)
  then
    echo "   $what: ACCEPTED"
  else
    echo "   $what: refused ($(echo "$answer" | grep -m 1 "Reason:\|Timeout" | sed 's/^Reason: //'))"
  fi
}
echo
echo "== SNMP security: the Collector's user at authPriv only"
refused "SNMPv2c, community collector" -v2c -c collector
refused "SNMPv3 user collector at authNoPriv" -v3 -l authNoPriv

# ------------------------------------------------------------ the Collector

# GetData: SET on .100, then the walk from .101, each GETNEXT on the index of
# the answer before, until the end of data or another final answer. Waits up
# to WAIT seconds (default 10) for answers not yet there. With DROP=N the Nth
# answer of data is taken as lost: the GETNEXT goes again with the same
# index, and the same answer must come again.
getdata() {
  local index=101 deadline=$((SECONDS + ${WAIT:-10})) out oid type asked answers=0 lost
  quv_send "$@"
  while true; do
    asked=$index
    out=$(snmpgetnext "${tools[@]}" "$base.$index")
    oid=${out%% *}
    index=${oid##*.}
    type=$(quv_byte_of "$out" 10)
    if [ "$type" = $quv_not_available ]; then
      [ $SECONDS -lt $deadline ] || { echo "(no answer within ${WAIT:-10} seconds)"; return 1; }
      sleep 0.2
      continue
    fi
    answers=$((answers + 1))
    if [ "$answers" = "${DROP:-0}" ]; then
      echo "(the answer under index $index taken as lost: asking again with index $asked)"
      lost=$(quv_hex_of "$out")
      out=$(snmpgetnext "${tools[@]}" "$base.$asked")
      oid=${out%% *}
      index=${oid##*.}
      if [ "$(quv_hex_of "$out")" = "$lost" ]; then
        echo "(sent again under index $index, the same bytes as the lost one:)"
      else
        echo "(sent again under index $index, OTHER bytes than the lost one:)"
      fi
    fi
    quv_hex_of "$out" | "$collector" decode
    [ "$type" = $quv_captured_data ] || return 0
  done
}

# The sensor's latest collection boundary, from its log (0 before the first).
lastCollection() {
  { grep -ho "Data Collection --- BEGIN *[0-9]*" "$snlog"* 2> /dev/null || true; } |
    awk 'BEGIN { b = 0 } $NF > b { b = $NF } END { print b }'
}
# Direct reads of 4 KiB on each path's device, the count of each given.
reads() {
  local n
  for n in 0 1 2 3; do
    dd if="${loops[n]}" of=/dev/null bs=4k count="$(($1 * (n + 1)))" iflag=direct status=none
    echo "   $(($1 * (n + 1))) reads of 4 KiB on path $((n + 1)) (${loops[n]})"
  done
}
# fire BOARD KIND COUNT PAYLOAD: has the vendor library deliver an event
# COUNT times on the adapter port BOARD (0 or 1); waits until it did.
fired() { grep -c "^fired " "$work/zel/journal" 2> /dev/null || true; }
firedMore() { [ "$(fired)" -gt "$1" ]; }
fire() {
  local before
  before=$(fired)
  echo "event $1 $2 $3 1 $4" > "$work/zel/control"
  quv_until 10 "the vendor library to fire" firedMore "$before" || return 1
  echo "   $3 x $5 on adapter port $(($1 + 1)): $(tail -n 1 "$work/zel/journal" | awk '{print $3}') delivered"
}
# The target port the events name: 4 bytes, port and node name.
target="000000005006016100000001""5006016000000001"
plogi() { fire "$1" "1 1" "$2" "$target" "ELS PLOGI"; }
qfull() { fire "$1" "4 1" "$2" "${target}01000000" "SCSI QFULL"; }

echo
echo "== Handshake"
quv_ask 1 handshake
echo
echo "== SetLatencyParams (programs latency collection)"
quv_ask 2 setlatencyparams
echo
echo "== SetScopeParams (programs event collection)"
quv_ask 3 setscopeparams
echo
echo "== SetCollectionPeriod 900 s"
quv_ask 4 setcollectionperiod 900

# The scope agent registers the events with the library at SetScopeParams;
# the sensor samples the devices' counters (readData) once latency is
# programmed. The reads and events must fall before the next collection:
# when it is too near, they wait for it to pass.
eventsRegistered() { grep -q "^register vqapi" "$work/zel/journal"; }
quv_until 10 "the event registrations" eventsRegistered || fail "no event registered" "$work/zel/journal"
quv_until 10 "the first latency sample" grep -q readData "$snlog" || true
wait=$(untilCollection)
if awk -v w="$wait" 'BEGIN { exit !(w < 3) }'; then sleep "$wait" && sleep 1; fi

echo
echo "== Reads and events before the next collection"
reads 500
plogi 0 5
qfull 1 3
echo
echo "== GetData, immediate (collects at once)"
WAIT=$period getdata 5 getdata immediate

echo
echo "== Reads and events before the collection after"
reads 100
plogi 0 2
collectedAfter() { [ "$(lastCollection)" -gt "$1" ]; }
quv_until "$period" "the next collection" collectedAfter "$(lastCollection)" || true
sleep 1
echo
echo "== GetData, regular; its second answer taken as lost and asked for again"
DROP=2 getdata 6 getdata regular

# QUV_DEMO_STEADY=N keeps the session going N seconds more, a regular GetData
# every 30 s, and prints the bytes each daemon logged meanwhile, per hour.
steady=${QUV_DEMO_STEADY:-0}
if [ "$steady" -gt 0 ]; then
  echo
  echo "== Steady session for $steady s: a regular GetData every 30 s"
  logBytes() { cat "$@" 2> /dev/null | wc -c; }
  sn0=$(logBytes "$snlog"*) sa0=$(logBytes "$work/log/quv-sa.log"*) sca0=$(logBytes "$work/log/quv-sca.log"*)
  sd0=$(logBytes "$work/snmpd.out")
  begin=$SECONDS number=6
  while [ $((SECONDS - begin)) -lt "$steady" ]; do
    sleep 30
    number=$((number + 1))
    getdata $number getdata regular > /dev/null || true
  done
  span=$((SECONDS - begin))
  perHour() { echo "$((($2 - $1) * 3600 / span)) bytes/hour"; }
  echo "   quv-sn:  $(perHour "$sn0" "$(logBytes "$snlog"*)") (its clock $fast times as fast)"
  echo "   quv-sa:  $(perHour "$sa0" "$(logBytes "$work/log/quv-sa.log"*)")"
  echo "   quv-sca: $(perHour "$sca0" "$(logBytes "$work/log/quv-sca.log"*)")"
  echo "   snmpd:   $(perHour "$sd0" "$(logBytes "$work/snmpd.out")")"
fi

echo
echo "== Stopping quv-sa, quv-sn, quv-sca and snmpd"
stop_all
left=$(cd "$work" && ls ./*.pid ./*.fifo 2> /dev/null || true)
# The sensor ran under libfaketime: its entries in /dev/shm go with it.
left+=$(ls "/dev/shm/faketime_shm_$sensor" "/dev/shm/sem.faketime_sem_$sensor" 2> /dev/null || true)
segments=$(ipcs -m | awk 'NR > 3 && NF' | wc -l)
if [ -z "$unclean" ] && [ -z "$left" ] && [ "$segments" = 0 ]; then
  echo "   stopped cleanly: no process, pid file, fifo, /dev/shm entry or shared memory segment left"
else
  echo "   NOT stopped cleanly:${unclean:+ daemons$unclean;}${left:+ left behind: $left;} $segments shared memory segments"
  status=1
fi
echo
echo "== Logs"
echo "   quv-sn:  $snlog"
echo "   quv-sa:  $work/log/quv-sa.log"
echo "   quv-sca: $work/log/quv-sca.log"
echo "   snmpd:   $work/snmpd.out"
exit "${status:-0}"
