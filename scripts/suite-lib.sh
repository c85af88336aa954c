# Sourced by the Collector session and the soak: starting the suite's
# daemons and waiting for them. The caller sets out (the folder for each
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

# quv_find_faketime: sets faketime to libfaketime's path; fails without it.
quv_find_faketime() {
  local f
  faketime=""
  for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
    [ -e "$f" ] && faketime=$f && return 0
  done
  return 1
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
