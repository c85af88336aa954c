#!/usr/bin/env bash
# Installs what is needed, builds the programs and shows a Collector round
# trip through SNMP: a private snmpd on 127.0.0.1 as AgentX master, the sensor
# side on the two shared-memory segments, quv-sa between them, and the
# Net-SNMP tools as the Collector (Handshake, then a GetData walk).
#
# The sensor side is quv-sn when it has been built with its scenario; until
# then the test suite's fake sensor stands in for it (it answers with canned
# responses). Everything runs in a private IPC namespace and a temporary
# directory, and is stopped and removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" != "--inside" ]; then
  bash scripts/deps.sh
  cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build build/demo -j "$(nproc)" --target quv-sa quv-test-fake-sensor
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # The segment keys are fixed: a private IPC namespace keeps the demo apart
  # from a sensor that may run on this machine.
  exec $SUDO unshare --ipc "$0" --inside
fi

work=$(mktemp -d /tmp/quv-demo.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

base=.1.3.6.1.4.1.32473.7.1.1
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/snmpd" "$work/agent" "$work/tools" "$work/persist"
cat > "$work/snmpd/snmpd.conf" <<CONF
[snmp] persistentDir $work/persist
master agentx
agentXSocket unix:$work/agentx.sock
agentXPerms 0600 0700
view systemonly included .1.3.6.1.2.1.1
rocommunity public 127.0.0.1 -V systemonly
rwcommunity collector 127.0.0.1 $base
CONF
cat > "$work/agent/QuvSubAgent.conf" <<CONF
agentXSocket unix:$work/agentx.sock
agentxPingInterval 5
CONF
export MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$work/persist"

echo "== snmpd on 127.0.0.1:$port (AgentX master on $work/agentx.sock)"
SNMPCONFPATH="$work/snmpd" snmpd -f -Lo -C -c "$work/snmpd/snmpd.conf" -p "$work/snmpd.pid" "udp:127.0.0.1:$port" \
  > "$work/snmpd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/agentx.sock" ] && break; sleep 0.1; done

export VQ_QUV_SENSOR_DIR="$work"
echo "== sensor side: fake sensor (canned responses)"
"$root/build/demo/tests/subagent/quv-test-fake-sensor" > "$work/sensor.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "fake sensor ready" "$work/sensor.out" 2>/dev/null && break; sleep 0.1; done

echo "== quv-sa"
SNMPCONFPATH="$work/agent" "$root/build/demo/backend/subagent/quv-sa" -D false > "$work/quv-sa.out" 2>&1 &
pids+=($!)

tools=(-v2c -c collector -On -Ox -t 2 -r 0 "127.0.0.1:$port")
export SNMPCONFPATH="$work/tools"
for _ in $(seq 100); do
  snmpget "${tools[@]}" "$base.100" 2>&1 | grep -q "No Such Object" || break
  sleep 0.1
done

# A request: the 33-byte message header (version 1, request type, number 1,
# sender 127.0.0.1) with an empty body.
request() { printf '0c00000006020102%02x02000600000001067f0000010a000000070c000000010201' "$1"; }
# The hex bytes of an answer, and its response type (byte 10): 17 or 18 an
# answer to a setting request, 23 data, 24 end of data, 20 not available yet.
hexOf() { echo "$1" | tr -d '\n' | sed 's/.*Hex-STRING: //'; }
typeOf() {
  local t
  t=$(hexOf "$1" | awk '{print $11}')
  [[ $t =~ ^[0-9A-Fa-f]{2}$ ]] || t=00
  echo $((16#$t))
}

echo
echo "== Collector: Handshake (SET $base.100), then its answer (GETNEXT $base.100)"
snmpset "${tools[@]}" "$base.100" x "$(request 1)"
# Until the sensor's answer is filed, the sub-agent answers Not-Available.
for _ in $(seq 50); do
  out=$(snmpgetnext "${tools[@]}" "$base.100")
  [ "$(typeOf "$out")" != 20 ] && break
  sleep 0.1
done
echo "$out"

echo
echo "== Collector: GetData, then the walk: 101, then the index of each answer"
snmpset "${tools[@]}" "$base.100" x "$(request 4)"
index=101
for _ in $(seq 50); do
  out=$(snmpgetnext "${tools[@]}" "$base.$index")
  oid=${out%% *}
  type=$(typeOf "$out")
  asked=$index
  index=${oid##*.}
  # A Not-Available answer is acknowledged by the next GETNEXT, which then
  # takes the first unit once it is there.
  if [ "$type" = 20 ]; then sleep 0.1; continue; fi
  echo "GETNEXT $base.$asked -> $oid: $(hexOf "$out" | wc -w) bytes, response type $type"
  [ "$type" = 24 ] && break
done
echo
echo "Round trip done."
