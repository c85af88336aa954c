#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with.
# Idempotent: packages that are present are left alone.
set -euo pipefail
packages=(build-essential cmake ninja-build g++ clang libgtest-dev libgmock-dev googletest libbenchmark-dev
          libsnmp-dev snmpd snmp libhbaapi-dev libsgutils2-dev util-linux procps faketime libfaketime sysstat
          dpkg-dev file lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
