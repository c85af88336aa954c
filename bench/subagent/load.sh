#!/usr/bin/env bash
# Load figures for quv-sa (not part of the test run): a private snmpd on
# loopback, the test fake sensor and quv-sa, in a private IPC namespace and a
# temporary directory; then bench/subagent/load.py plays 16 Collectors, with
# --stop the sensor is stopped for 10 s in the middle. Everything started is
# stopped at the end. Needs a build with quv-sa and quv-test-fake-sensor:
#   BUILD=build/rel bash bench/subagent/load.sh [--stop] [--seconds N]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${BUILD:-build/rel}
if [ "${QUV_LOAD_INSIDE:-}" != 1 ]; then
  QUV_LOAD_INSIDE=1 exec unshare --ipc "$0" "$@"
fi

work=$(mktemp -d /tmp/quv-load.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/scripts/private-snmpd.sh"
quv_private_snmpd_files "$work" v2c
export MIBS= MIBDIRS=/nonexistent SNMP_PERSISTENT_DIR="$work/persist"
SNMPCONFPATH="$work/snmpd" snmpd -f -Lo -C -c "$work/snmpd/snmpd.conf" -p "$work/snmpd.pid" "udp:127.0.0.1:$port" \
  > "$work/snmpd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/agentx.sock" ] && break; sleep 0.1; done

export VQ_QUV_SENSOR_DIR="$work"
"$root/$build/tests/subagent/quv-test-fake-sensor" > "$work/sensor.out" 2>&1 &
sensor=$!
pids+=($sensor)
for _ in $(seq 100); do grep -q "fake sensor ready" "$work/sensor.out" 2>/dev/null && break; sleep 0.1; done
SNMPCONFPATH="$work/agent" "$root/$build/backend/subagent/quv-sa" -D false > "$work/quv-sa.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  SNMPCONFPATH="$work/tools" snmpget -v2c -c collector -t 1 -r 0 "127.0.0.1:$port" "$base.100" 2>&1 |
    grep -q "No Such Object" || break
  sleep 0.1
done
python3 "$root/bench/subagent/load.py" --port "$port" --work "$work" --sensor-pid "$sensor" "$@"
echo "quv-sa log: $(wc -c < "$work/log/quv-sa.log") bytes"
