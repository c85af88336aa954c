# Sourced by the Collector session and the soak: starting the suite's
# daemons and waiting for them, and the Collector's requests and answers. The caller sets out (the folder for each
# daemon's output) and keeps the arrays names and pids, newest last.

# quv_start NAME COMMAND...: a daemon in the background, its output in
# $out/NAME.out.
quv_start() {
  local name=$1
  shift
  "$@" > "$out/$name.out" 2>&1 &
  names+=("$name")
  pids+=($!)
}

# quv_until SECONDS WHAT COMMAND...: waits until the command succeeds; says
# what it waited for when the time runs out.
quv_until() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@" > /dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "(gave up waiting for $what)"
      return 1
    fi
    sleep 0.1
  done
}

# quv_zel WORK BIN: the simulated event library's scenario in WORK, one
# adapter that quv-sca and the sensor both see (the simulated SAN's, by the
# same WWNs); sets zel, the environment that loads it from BIN.
quv_zel() {
  printf 'adapter 2000000000000001 1000000000000010\n' > "$1/zel.scenario"
  zel=(VQ_LIBZEL_PATH="$2/tests/fixtures/zel/libquv_zelsim.so" QUV_ZEL_SCENARIO="$1/zel.scenario")
}

# quv_registered: quv-sa's object answers through snmpd (tools and base set).
quv_registered() {
  local answer
  answer=$(snmpget "${tools[@]}" "$base.100" 2>&1) || true
  [[ $answer == *" = "* && $answer != *"No Such Object"* ]]
}

# quv_find_faketime: sets faketime to libfaketime's path; fails without it.
quv_find_faketime() {
  local f
  faketime=""
  for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -e "$f" ] && faketime=$f && return 0
  done
  return 1
}

# quv_faketime_cleanup PID...: removes what libfaketime left in /dev/shm for
# processes that have ended and been reaped. It names its shared memory and
# semaphore ("faketime_shm_PID", "sem.faketime_sem_PID") after the process
# that first loads it and removes them only when that same program image
# exits normally; the image that made them here (env, unshare, sh) execs
# into the daemon, and a killed daemon removes nothing. libfaketime (0.9.10)
# has no setting that leaves its shared memory out.
quv_faketime_cleanup() {
  local p
  for p in "$@"; do rm -f "/dev/shm/faketime_shm_$p" "/dev/shm/sem.faketime_sem_$p"; done
}

# quv_start_snmpd WORK: the private snmpd of scripts/private-snmpd.sh
# (quv_private_snmpd_files WORK first) on 127.0.0.1:$port, until its AgentX
# socket is there.
quv_start_snmpd() {
  local work=$1
  quv_start snmpd env SNMPCONFPATH="$work/snmpd" snmpd -f -Lo -C -c "$work/snmpd/snmpd.conf" -p "$work/snmpd.pid" \
    "udp:127.0.0.1:$port"
  quv_until 10 "snmpd's AgentX socket" test -S "$work/agentx.sock"
}

# "${quv_in_san[@]}" HBA_CONF COMMAND...: runs the command in a mount
# namespace of its own where /etc/hba.conf is HBA_CONF, so that the HBA API
# loads the simulated vendor library it names (docs/simulated-san.md). An
# array, not a function, so that it can follow env.
quv_in_san=(unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hba.conf && exec "$@"')

# The Collector's side, for a caller that sets tools (the Net-SNMP tools'
# options and agent), base (the sub-agent's OID) and collector (the
# quv-demo-collector program).
#
# The answers are taken apart in the shell itself: a drain reads thousands of
# them, and a pipeline of tools for every byte would bound its rate.
#
# quv_bytes_of ANSWER: sets the array quv_bytes to the hex bytes of an
# snmpgetnext answer (none when it carries no Hex-STRING).
quv_bytes_of() {
  quv_bytes=()
  [[ $1 == *"Hex-STRING: "* ]] || return 0
  read -r -d '' -a quv_bytes <<< "${1#*Hex-STRING: }" || true
}
# quv_hex_of ANSWER: the hex bytes of an snmpgetnext answer, on one line.
quv_hex_of() {
  quv_bytes_of "$1"
  echo "${quv_bytes[*]}"
}
# quv_byte_at N: byte N (0 is the first) of the answer quv_bytes_of took
# apart, in decimal, 0 when it has none.
quv_byte_at() {
  local b=${quv_bytes[$1]:-00}
  [[ $b =~ ^[0-9A-Fa-f]{2}$ ]] || b=00
  echo $((16#$b))
}
# quv_byte_of ANSWER N: byte N of it in decimal, 0 when it has none.
quv_byte_of() {
  quv_bytes_of "$1"
  quv_byte_at "$2"
}
# quv_number_of ANSWER: the request number it answers (bytes 12 to 15).
quv_number_of() {
  quv_bytes_of "$1"
  echo $(($(quv_byte_at 12) << 24 | $(quv_byte_at 13) << 16 | $(quv_byte_at 14) << 8 | $(quv_byte_at 15)))
}
# Response types (byte 10 of an answer).
quv_not_available=20
quv_captured_data=23
quv_end_of_data=24
# quv_send NUMBER REQUEST...: the request (quv-demo-collector request) SET on
# .100.
quv_send() { snmpset "${tools[@]}" "$base.100" x "$("$collector" request "$@")" > /dev/null; }
# quv_ask NUMBER REQUEST...: a setting request: quv_send, then GETNEXT on
# .100 until the answer to this request number is there, which it prints
# decoded. Fails after 10 seconds without it.
quv_ask() {
  local number=$1 answer
  quv_send "$@"
  for _ in $(seq 50); do
    answer=$(snmpgetnext "${tools[@]}" "$base.100" 2>&1) || true
    if [ "$(quv_number_of "$answer")" = "$number" ] && [ "$(quv_byte_of "$answer" 10)" != $quv_not_available ]; then
      quv_hex_of "$answer" | "$collector" decode
      return
    fi
    sleep 0.2
  done
  echo "(no answer to request #$number within 10 seconds)"
  return 1
}
