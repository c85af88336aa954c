# Sourced by the demo and the load and soak scripts: the files of a private
# snmpd on 127.0.0.1 as AgentX master on a unix socket in $work, and the
# sub-agent's configuration that finds it. Sets base (the object's OID), port
# (a free UDP port) and security (the Net-SNMP tools' options that speak as
# the Collector); makes $work/snmpd, agent, tools and persist.
#
#   quv_private_snmpd_files WORK [v3|v2c]
#
# v3 (the default, as docs/snmp.md recommends): only the USM user
# "collector" at authPriv (SHA, AES), from anywhere, may reach the object;
# its passphrases are made anew for each snmpd and kept in the tools'
# snmp.conf ($work/tools, mode 0600), so that they never appear on a
# command line. v2c: the community "collector" from 127.0.0.1, for the
# benchmarks, which measure the suite and not SNMP's ciphers.
quv_private_snmpd_files() {
  local work=$1 version=${2:-v3} auth priv
  base=.1.3.6.1.4.1.32473.7.1.1
  port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/snmpd" "$work/agent" "$work/tools" "$work/persist"
  chmod 0700 "$work/snmpd" "$work/tools" "$work/persist"
  cat > "$work/snmpd/snmpd.conf" <<CONF
[snmp] persistentDir $work/persist
master agentx
agentXSocket unix:$work/agentx.sock
agentXPerms 0600 0700
CONF
  if [ "$version" = v2c ]; then
    echo "rwcommunity collector 127.0.0.1 $base" >> "$work/snmpd/snmpd.conf"
    security=(-v2c -c collector)
  else
    auth=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
    priv=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
    (
      umask 077
      printf 'createUser collector SHA "%s" AES "%s"\nrwuser -s usm collector priv %s\n' "$auth" "$priv" "$base" \
        >> "$work/snmpd/snmpd.conf"
      printf 'defSecurityName collector\ndefSecurityLevel authPriv\ndefAuthType SHA\ndefPrivType AES\n' \
        > "$work/tools/snmp.conf"
      printf 'defAuthPassphrase %s\ndefPrivPassphrase %s\n' "$auth" "$priv" >> "$work/tools/snmp.conf"
    )
    security=(-v3)
  fi
  printf 'agentXSocket unix:%s\nagentxPingInterval 5\n' "$work/agentx.sock" > "$work/agent/QuvSubAgent.conf"
}
