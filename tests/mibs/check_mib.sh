#!/usr/bin/env bash
# Loads QUV-MIB with the Net-SNMP tools and checks that the registered object's
# name translates to the sub-agent's base OID and back. A MIB that does not
# parse cleanly (any message on standard error) fails the check.
# Usage: check_mib.sh <repository root>
set -euo pipefail
root=$1
# The repository's MIB first, then the machine's modules, then the small
# stand-ins for the SMIv2 base modules that Debian does not ship.
path="$root/mibs:/usr/share/snmp/mibs:/usr/share/snmp/mibs/ietf:$root/tests/fixtures/mibs"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
err=$tmp/stderr
# A private persistent directory, made ready beforehand: the tools' first run
# on a machine would otherwise announce the directories it creates there on
# standard error. No configuration of the machine's applies either.
mkdir -p "$tmp/persist/cert_indexes" "$tmp/conf"
export SNMP_PERSISTENT_DIR=$tmp/persist SNMPCONFPATH=$tmp/conf

fail() { echo "FAIL: $*" >&2; cat "$err" >&2; exit 1; }

translate() { MIBS= snmptranslate -M "$path" -m QUV-MIB "$@" 2>"$err"; }

expect() {
  local want=$1; shift
  local got
  got=$(translate "$@") || fail "snmptranslate $* exited with $?"
  [ -s "$err" ] && fail "snmptranslate $* wrote to standard error"
  [ "$got" = "$want" ] || fail "snmptranslate $*: got '$got', want '$want'"
}

expect ".1.3.6.1.4.1.32473.7.1.1" -On QUV-MIB::vqRawData
expect ".1.3.6.1.4.1.32473.7.1.2" -On QUV-MIB::vqRawDataIndex
expect "QUV-MIB::vqRawData.100" .1.3.6.1.4.1.32473.7.1.1.100
expect "QUV-MIB::vqRawData.4294967294" .1.3.6.1.4.1.32473.7.1.1.4294967294
echo "QUV-MIB parses; vqRawData is .1.3.6.1.4.1.32473.7.1.1"
