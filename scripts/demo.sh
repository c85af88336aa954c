#!/usr/bin/env bash
# The main job, end to end: installs what is needed and builds the programs
# the demo runs (the progress goes to build/demo-build.log), then plays the
# Collector session of scripts/collector-session.sh: a private snmpd on
# 127.0.0.1 as AgentX master, quv-sca on the simulated vendor event library,
# the sensor quv-sn in the simulated SAN (its paths on loop devices of the
# demo's own, its clock fast) and quv-sa; Handshake, SetLatencyParams,
# SetScopeParams, SetCollectionPeriod, reads on the mapped devices and events
# fired, GetData immediate and regular across two collections (one answer
# dropped and fetched again). What came back is printed decoded. Everything
# it started is stopped at the end; the logs stay in the demo's directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/demo"
mkdir -p "$root/build"
buildlog="$root/build/demo-build.log"
began=$SECONDS

echo "== Installing what is needed and building (progress in $buildlog)"
# Ninja compiles a library's dependents while it links, which Make does
# not; a build directory made before keeps its generator.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
# Only what the session runs: the four daemons' programs less the client,
# the simulated SAN's and vendor event libraries and the Collector's tool.
if ! { bash scripts/deps.sh &&
       cmake "${generator[@]}" -S . -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "${QUV_JOBS:-$(nproc)}" --target quv-sn quv-sa quv-sca quv-demo-collector \
         quv_simsan_vendor quv_simsan_scsi quv_zelsim; } > "$buildlog" 2>&1; then
  tail -n 20 "$buildlog"
  echo "The build failed; the whole log is $buildlog"
  exit 1
fi
echo "   built in $((SECONDS - began)) s"
echo

status=0
bash scripts/collector-session.sh "$build" || status=$?
echo
echo "== The demo took $((SECONDS - began)) s"
exit $status
