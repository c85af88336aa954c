# Sourced by the demo and the load and soak scripts: the files of a private
# snmpd on 127.0.0.1 as AgentX master on a unix socket in $work, and the
# sub-agent's configuration that finds it. Sets base (the object's OID) and
# port (a free UDP port); makes $work/snmpd, agent, tools and persist.
# Only the community "collector" from 127.0.0.1 may reach the object.
quv_private_snmpd_files() {
  local work=$1
  base=.1.3.6.1.4.1.32473.7.1.1
  port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/snmpd" "$work/agent" "$work/tools" "$work/persist"
  cat > "$work/snmpd/snmpd.conf" <<CONF
[snmp] persistentDir $work/persist
master agentx
agentXSocket unix:$work/agentx.sock
agentXPerms 0600 0700
rwcommunity collector 127.0.0.1 $base
CONF
  printf 'agentXSocket unix:%s\nagentxPingInterval 5\n' "$work/agentx.sock" > "$work/agent/QuvSubAgent.conf"
}
