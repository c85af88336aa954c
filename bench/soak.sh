#!/usr/bin/env bash
# A soak run of the suite (not part of the tests):
#
#   bench/soak.sh SECONDS [output-dir]
#
# Starts, in a temporary directory and a private IPC namespace: snmpd on
# 127.0.0.1 as AgentX master, quv-sca on the simulated vendor event library,
# the sensor quv-sn in a simulated SAN of 1,000 paths (10 targets, 50 LUNs
# each, every LUN through 2 ports; QUV_SOAK_SAN="TARGETS LUNS PORTS" changes
# it) and quv-sa. A Collector (snmpset and snmpgetnext) makes the handshake,
# programs scope and latency (sampled every second from then on) and drains
# a regular GetData after another as fast as snmpd answers, while PLOGI and
# LS_RJT events are fired at quv-sca every second (QUV_SOAK_EVENTS a second,
# default 300). The RSS, CPU time, open descriptors and threads of every
# daemon are sampled every QUV_SOAK_INTERVAL seconds (default 5) into
# samples.csv, the sizes of their logs into logs.csv. At the end
# bench/soak.py report prints per daemon whether growth stopped and the
# bytes logged an hour, and the script exits 1 when growth did not stop or
# anything was left behind or a daemon did not end with status 0.
#
# The sensor collects at wall-clock boundaries 900 s apart and keeps the
# data of the last 16 collections: QUV_SOAK_CLOCK_SPEED=N runs its clocks N
# times faster under libfaketime (so its sampling too), to see many
# collections and that retention in one run.
#
# Faults (the real sensor only): QUV_SOAK_KILL="MIN MAX" kills a daemon
# (quv-sn, quv-sa or quv-sca, drawn at random) with SIGKILL every MIN to MAX
# seconds, and every daemon runs as a service manager with Restart=always
# would run it: started again 1 s after it ends, whether killed or ended by
# its heartbeat. Under QUV_SOAK_CLOCK_SPEED a restarted sensor's clock goes
# on from where the killed one's was. QUV_SOAK_DROP=N has the Collector lose
# one answer in N at random and ask again with the same index: the resend
# must be the same packet under the same OID. Every data unit the Collector
# keeps goes to units.txt; at the end bench/soak.py faults decodes them and
# reports the kills and how long the suite took to answer a whole GetData
# again, the drops, every record that came more than once, and the
# collections that came incomplete, each with the end of the daemon that
# held what was lost (docs/benchmarks.md, "Soak"). The run then fails when a
# record came twice, a differing resend or a loss has no daemon's end to
# explain it, the suite did not answer a whole GetData after a kill, or
# anything was left behind; growth is not judged (every restart starts
# afresh).
#
# QUV_SOAK_SENSOR=fake runs the earlier, lighter soak instead: the test
# suite's fake sensor, which answers every GetData with
# QUV_FAKE_SENSOR_UNITS units, and bench/soak.py playing the sensor's side
# of quv-sca.
#
# The programs come from QUV_SOAK_BUILD_DIR (default build/bench, a Release
# build made when missing); point it at a sanitizer build (build/asan) for a
# shorter run under AddressSanitizer: a report of the sanitizer in a
# daemon's output fails the run too. Needs root (or sudo) for the IPC and
# mount namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${QUV_SOAK_BUILD_DIR:-build/bench}
seconds=${1:?usage: bench/soak.sh SECONDS [output-dir]}
mode=${QUV_SOAK_SENSOR:-real}
[ "$mode" = real ] || [ "$mode" = fake ] || { echo "QUV_SOAK_SENSOR is real or fake" >&2; exit 2; }

if [ "${QUV_SOAK_INSIDE:-}" != 1 ]; then
  out=${2:-$(mktemp -d /tmp/quv-soak.XXXXXX)}
  mkdir -p "$out"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUV_BUILD_BENCH=ON > "$out/configure.log"
  else
    # An existing build keeps its settings and learns targets added since.
    cmake -S . -B "$build" > "$out/configure.log"
  fi
  cmake --build "$build" -j "${QUV_SOAK_JOBS:-3}" --target quv-sn quv-sa quv-sca quv-test-fake-sensor quv_zelsim \
    quv_simsan_vendor quv_simsan_scsi quv-demo-collector quv-generate-san \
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
# The sensor's SG_IO library is preloaded ahead of the sanitizer runtime.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0:verify_asan_link_order=0}
interval=${QUV_SOAK_INTERVAL:-5}
events=${QUV_SOAK_EVENTS:-300}
kill_every=${QUV_SOAK_KILL:-}
drop=${QUV_SOAK_DROP:-0}
[ -z "$kill_every" ] || [ "$mode" = real ] || { echo "QUV_SOAK_KILL needs the real sensor" >&2; exit 2; }
[[ $drop =~ ^[0-9]+$ ]] || { echo "QUV_SOAK_DROP is a whole number" >&2; exit 2; }
begin_us=${EPOCHREALTIME/./}
# elapsed: seconds since the start, with milliseconds, in now (the time of
# every fault event; no process is started for it).
elapsed() {
  local us=$((${EPOCHREALTIME/./} - begin_us))
  printf -v now '%d.%03d' $((us / 1000000)) $((us / 1000 % 1000))
}

names=()
pids=()
cleanup() {
  local p f daemons=() started=()
  # With QUV_SOAK_KILL the supervisors go first, so that none starts its
  # daemon again, then the daemons they ran (no longer their children).
  touch "$work/run/stopping" 2> /dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  for f in "$work"/run/quv-*; do [ -f "$f" ] && daemons+=("$(cat "$f")"); done
  for p in "${daemons[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${daemons[@]}"; do
    for _ in $(seq 100); do kill -0 "$p" 2> /dev/null || break; sleep 0.1; done
  done
  [ ! -f "$out/lifecycle.txt" ] || read -r -d '' -a started < <(awk '$2 == "start" {print $4}' "$out/lifecycle.txt") || true
  declare -F quv_faketime_cleanup > /dev/null && quv_faketime_cleanup "${pids[@]}" "${daemons[@]}" "${started[@]}"
  cp -r "$work/log" "$out/" 2> /dev/null || true
  cp "$work/journal" "$out/zel-journal" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$root/scripts/suite-lib.sh"
. "$root/scripts/private-snmpd.sh"

# daemon NAME COMMAND...: quv_start, or with QUV_SOAK_KILL the daemon as a
# service manager with Restart=always runs it: started again 1 s after it
# ends, until the soak stops. Its pid is in run/NAME while it runs; every
# start and end goes to lifecycle.txt; the supervisor ends with the status
# of the daemon's last run.
mkdir -p "$work/run"
daemon() {
  [ -n "$kill_every" ] || { quv_start "$@"; return; }
  local name=$1
  shift
  (
    status=0
    while [ ! -e "$work/run/stopping" ]; do
      "$@" >> "$out/$name.out" 2>&1 &
      pid=$!
      echo "$pid" > "$work/run/$name"
      elapsed
      echo "$now start $name $pid" >> "$out/lifecycle.txt"
      status=0
      wait "$pid" || status=$?
      elapsed
      echo "$now ended $name $pid $status" >> "$out/lifecycle.txt"
      quv_faketime_cleanup "$pid"
      [ -e "$work/run/stopping" ] || sleep 1
    done
    exit "$status"
  ) 2>> "$out/supervisor.err" &
  names+=("$name")
  pids+=($!)
}
# The running daemon behind entry I of names and pids.
daemon_pid() { cat "$work/run/${names[$1]}" 2> /dev/null || echo "${pids[$1]}"; }
quv_private_snmpd_files "$work" v2c

quv_start_snmpd "$work" >&2

quv_zel "$work" "$bin"
if [ "$mode" = real ]; then
  # The sensor opens quv-sca's fifos at its start: quv-sca comes first.
  daemon quv-sca env "${zel[@]}" QUV_ZEL_CONTROL="$work/zelctl" QUV_ZEL_JOURNAL="$work/journal" \
    "$bin/backend/scopeagent/quv-sca" -D false
  quv_until 20 "quv-sca's fifos" test -p "$work/quvscacmd.fifo" -a -p "$work/quvscaout.fifo" >&2

  # The SAN (docs/simulated-san.md): the HBA API reads /etc/hba.conf, so the
  # sensor runs in a mount namespace of its own where that file names the
  # simulated vendor library; INQUIRY goes through the preloaded SG_IO one.
  read -r targets luns ports <<< "${QUV_SOAK_SAN:-10 50 2}"
  mkdir -p "$work/san/dev"
  "$bin/tests/tools/quv-generate-san" "$work/san/dev" "$targets" "$luns" "$ports" > "$work/san/scenario"
  echo "quv.simulated $bin/tests/fixtures/san/libquv_simsan_vendor.so" > "$work/san/hba.conf"
  echo "SAN: $targets targets, $luns LUNs each, $ports ports: $((targets * luns * ports)) paths" > "$out/san.txt"
  preload="$bin/tests/fixtures/san/libquv_simsan_scsi.so"
  speed=${QUV_SOAK_CLOCK_SPEED:-}
  if [ -n "$speed" ]; then
    quv_find_faketime || { echo "QUV_SOAK_CLOCK_SPEED needs libfaketime (apt-get install faketime)" >&2; exit 1; }
    preload="$preload:$faketime"
    echo "sensor clock: $speed times faster" >> "$out/san.txt"
  fi
  clock_us=${EPOCHREALTIME/./}
  echo "$begin_us $clock_us ${speed:-1}" > "$out/clock.txt"
  # The sensor, with its clock (under libfaketime, the real time it starts
  # at plus an offset, running SPEED times faster) going on from where the
  # first one's is now: clock_us + SPEED x (now - clock_us).
  sensor() {
    local clock=()
    if [ -n "$speed" ]; then
      clock=(FAKETIME="+$(((speed - 1) * (${EPOCHREALTIME/./} - clock_us) / 1000000)) x$speed" TZ=UTC)
    fi
    exec env "${zel[@]}" "${clock[@]}" QUV_SIMSAN_SCENARIO="$work/san/scenario" LD_PRELOAD="$preload" \
      "${quv_in_san[@]}" "$work/san/hba.conf" "$bin/backend/sensor/runtime/quv-sn" -D false
  }
  daemon quv-sn sensor
  quv_until 60 "the sensor" grep -q "quv-sn is running" "$work/log/quv-sn.log" >&2
else
  quv_start sensor "$bin/tests/subagent/quv-test-fake-sensor"
  quv_until 15 "the fake sensor" test -f "$work/quv-sn.pid" >&2
  quv_start quv-sca env "${zel[@]}" QUV_ZEL_CONTROL="$work/zelctl" "$bin/backend/scopeagent/quv-sca" -D false
fi

daemon quv-sa env SNMPCONFPATH="$work/agent" "$bin/backend/subagent/quv-sa" -D false

tools=("${security[@]}" -On -Ox -t 2 -r 1 "127.0.0.1:$port")
export SNMPCONFPATH="$work/tools"
quv_until 20 "quv-sa's registration with snmpd" quv_registered >&2

collector="$bin/tests/tools/quv-demo-collector"
# A setting request; its answer goes to programming.txt.
program() {
  quv_ask "$@" >> "$out/programming.txt" 2>&1 || { echo "no answer to request #$1 ($*)" >&2; return 1; }
}
number=0
if [ "$mode" = real ]; then
  program 1 handshake
  program 2 setscopeparams
  program 3 setlatencyparams
  number=3
  python3 "$root/bench/soak.py" fire "$work/zelctl" "$seconds" "$events" > "$out/events.out" 2>&1 &
  events_pid=$!
else
  python3 "$root/bench/soak.py" scope "$work" "$work/zelctl" "$seconds" > "$out/scope.out" 2>&1 &
  events_pid=$!
fi

# Samples every daemon: elapsed seconds, RSS, user + system CPU seconds, open
# descriptors, threads; and the size of every log file.
hz=$(getconf CLK_TCK)
sample() {
  local t=$1 i pid rss threads f size
  for i in "${!pids[@]}"; do
    pid=$(daemon_pid "$i")
    [ -r "/proc/$pid/stat" ] || continue
    # The sensor runs under unshare and sh until they exec it: same pid.
    read -r -a stat < "/proc/$pid/stat" || continue
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
    echo "$t,${names[$i]},$pid,$rss,$(awk -v u="${stat[13]}" -v s="${stat[14]}" -v hz="$hz" \
      'BEGIN {printf "%.2f", (u + s) / hz}'),$(ls "/proc/$pid/fd" | wc -l),$threads"
  done >> "$out/samples.csv"
  for f in "$work"/log/*.log "$out/snmpd.out"; do
    # A rotation renames the file before the daemon makes it anew.
    size=$(stat -c %s "$f" 2> /dev/null) || continue
    echo "$t,$(basename "$f"),$size,$(stat -c %s "$f.1" 2> /dev/null || echo 0)"
  done >> "$out/logs.csv"
}
echo "elapsed_s,daemon,pid,rss_kib,cpu_s,fds,threads" > "$out/samples.csv"
echo "elapsed_s,file,bytes,previous_bytes" > "$out/logs.csv"
(
  begin=$SECONDS
  while [ $((SECONDS - begin)) -le "$seconds" ]; do
    sample $((SECONDS - begin))
    sleep "$interval"
  done
) &
sampler=$!

# The faults: every MIN to MAX seconds a daemon drawn at random is killed
# with SIGKILL (kills.txt); its supervisor starts it again.
if [ -n "$kill_every" ]; then
  read -r kill_min kill_max <<< "$kill_every"
  (
    victims=(quv-sn quv-sa quv-sca)
    end=$((SECONDS + seconds))
    while :; do
      sleep $((kill_min + RANDOM % (kill_max - kill_min + 1)))
      # No kill in the last 30 s: the suite has the time to answer again.
      [ $((SECONDS + 30)) -lt "$end" ] || break
      victim=${victims[$((RANDOM % 3))]}
      pid=$(cat "$work/run/$victim" 2> /dev/null) || continue
      elapsed
      kill -9 "$pid" 2> /dev/null && echo "$now kill $victim $pid" >> "$out/kills.txt"
    done
  ) &
  killer=$!
fi

# The Collector: a regular GetData (with the real sensor; the fake one is
# sent the message header alone, sender 127.0.0.1), then GETNEXT from 101
# on, acknowledging each answer, until end of data; again and again until
# the time is up. Every answer is counted by its response type (byte 10):
# 23 data, 24 end of data, 20 not available (acknowledged and asked on after
# 0.2 s). With the real sensor, a data unit whose request number (bytes 12
# to 15) is not that of the GetData just sent is the rest of an earlier, cut
# fetch (docs/snmp.md) and is counted apart as well. With QUV_SOAK_DROP=N
# one answer in N is lost: the same GETNEXT is sent again and must get the
# same packet under the same OID; a resend that differs goes to resends.txt.
# Every unit kept goes to units.txt (time, GetData number, index, bytes),
# every end of data of the GetData just sent to fetches.txt.
fake_request() { printf '0c00000006020102%02x02000600000001067f0000010a000000070c000000010201' "$1"; }
units=0 earlier=0 ends=0 waits=0 other=0 failed=0 answers=0 drops=0 differs=0 first_drops=0 gave_up=0
deadline=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
  number=$((number + 1))
  if [ "$mode" = real ]; then
    getdata=$("$collector" request "$number" getdata regular)
  else
    getdata=$(fake_request 4)
  fi
  snmpset "${tools[@]}" "$base.100" x "$getdata" > /dev/null 2>&1 || { failed=$((failed + 1)); sleep 0.2; continue; }
  answers=$((answers + 1))
  elapsed
  echo "$now set $number" >> "$out/fetches.txt"
  index=101
  waited_since=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    answer=$(snmpgetnext "${tools[@]}" "$base.$index" 2>&1) || { failed=$((failed + 1)); break; }
    if [ "$drop" -gt 0 ] && [ $((RANDOM % drop)) = 0 ]; then
      drops=$((drops + 1))
      again=$(snmpgetnext "${tools[@]}" "$base.$index" 2>&1) || { failed=$((failed + 1)); break; }
      if [ "$index" = 101 ]; then
        # Asking with 101 again starts the fetch afresh (docs/snmp.md): the
        # first answer is not sent again; what it held is kept apart.
        first_drops=$((first_drops + 1))
        quv_bytes_of "$answer"
        elapsed
        [ "$(quv_byte_at 10)" != "$quv_captured_data" ] ||
          echo "$now $((16#${quv_bytes[12]}${quv_bytes[13]}${quv_bytes[14]}${quv_bytes[15]})) 101 ${quv_bytes[*]}" \
            >> "$out/dropped.txt"
      elif [ "$again" != "$answer" ]; then
        differs=$((differs + 1))
        elapsed
        printf '%s asked again with %s: first %s\nthen %s\n' "$now" "$index" "${answer:0:80}" "${again:0:80}" \
          >> "$out/resends.txt"
      fi
      answer=$again
    fi
    oid=${answer%% *}
    [[ ${oid##*.} =~ ^[0-9]+$ ]] || { failed=$((failed + 1)); break; }
    quv_bytes_of "$answer"
    elapsed
    case $(quv_byte_at 10) in
      "$quv_captured_data")
        units=$((units + 1)) index=${oid##*.} waited_since=
        if [ "$mode" = real ]; then
          answered=$((16#${quv_bytes[12]}${quv_bytes[13]}${quv_bytes[14]}${quv_bytes[15]}))
          [ "$answered" = "$number" ] || earlier=$((earlier + 1))
          [ -z "$kill_every" ] && [ "$drop" = 0 ] || echo "$now $answered $index ${quv_bytes[*]}" >> "$out/units.txt"
        fi
        ;;
      "$quv_end_of_data")
        ends=$((ends + 1))
        echo "$now end $number" >> "$out/fetches.txt"
        break
        ;;
      "$quv_not_available")
        waits=$((waits + 1)) index=${oid##*.}
        # A GetData that reached no sensor (one was killed, or had not yet
        # started its worker) is never answered: after 10 s of nothing the
        # Collector sends a new one.
        waited_since=${waited_since:-$SECONDS}
        [ $((SECONDS - waited_since)) -lt 10 ] || { gave_up=$((gave_up + 1)); break; }
        sleep 0.2
        ;;
      *) other=$((other + 1)); echo "$now $answer" >> "$out/other-answers.txt"; break ;;
    esac
  done
done
echo "collector: $answers GetData sent, $units data units ($earlier of an earlier GetData), $ends ends of data," \
  "$waits not available, $other other answers, $failed failed calls in ${seconds} s" > "$out/collector.txt"
[ "$drop" = 0 ] && [ -z "$kill_every" ] || echo "dropped answers: $drops asked again ($first_drops of them first answers, asked again" \
  "with 101, which starts afresh); $differs resends not the same packet; $gave_up GetData given up after 10 s" \
  "with nothing" >> "$out/collector.txt"
[ -z "$kill_every" ] || wait "$killer" || true
wait "$sampler" || true
wait "$events_pid" || true
cat "$out/scope.out" "$out/events.out" 2> /dev/null || true

# A clean stop of every daemon (newest first), then nothing of theirs may be left.
touch "$work/run/stopping"
elapsed
echo "$now stop" >> "$out/lifecycle.txt"
for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "$(daemon_pid "$i")" 2> /dev/null || true; done
stops="" unclean=""
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" 2> /dev/null || status=$?
  quv_faketime_cleanup "${pids[$i]}"
  stops="$stops ${names[$i]} $status,"
  [ "$status" = 0 ] || unclean="$unclean ${names[$i]}"
done
echo "exit status after the stop:${stops%,}" >> "$out/collector.txt"
pids=()
rm -f "$work"/run/quv-*
left=$(cd "$work" && ls quv-*.pid *.fifo 2> /dev/null || true)
[ -z "$left" ] || echo "left behind after a clean stop: $left"
[ -z "$(ipcs -m | awk 'NR > 3 && NF')" ] || { echo "shared memory left behind:"; ipcs -m; }
if [ -f "$work/journal" ]; then
  awk '$1 == "fired" {delivered += $3; lost += $4} END {print "events: " delivered + 0 " delivered to quv-sca, " lost + 0 " not delivered"}' \
    "$work/journal" >> "$out/collector.txt"
fi

# Programs built with a sanitizer report at their exit into their output.
reports=$(grep -l -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$out"/*.out 2> /dev/null || true)
[ -z "$reports" ] || echo "sanitizer reports in: $reports"

# Whatever a daemon of this run (every start is in lifecycle.txt) left in
# /dev/shm.
shm=""
if [ -f "$out/lifecycle.txt" ]; then
  for p in $(awk '$2 == "start" {print $4}' "$out/lifecycle.txt"); do
    shm="$shm$(ls /dev/shm 2> /dev/null | grep -E "_$p\$" | tr '\n' ' ' || true)"
  done
  [ -z "$shm" ] || echo "left in /dev/shm: $shm"
fi

if [ -n "$kill_every" ] || [ "$drop" != 0 ]; then
  # Restarts start every figure afresh: growth is not judged here.
  python3 "$root/bench/soak.py" faults "$out" "$bin/tests/tools/quv-demo-collector" \
    && [ -z "$reports" ] && [ -z "$left" ] && [ -z "$unclean" ] && [ -z "$shm" ]
else
  python3 "$root/bench/soak.py" report "$out/samples.csv" "$out/collector.txt" "$out/logs.csv" \
    && [ -z "$reports" ] && [ -z "$left" ] && [ -z "$unclean" ]
fi
