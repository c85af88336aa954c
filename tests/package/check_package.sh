#!/usr/bin/env bash
# Checks the Debian package of scripts/package.sh as an administrator meets
# it, in a throwaway root (dpkg --root), never on this host's own system:
#
#   tests/package/check_package.sh PACKAGE.deb
#
# The files land where the systemd units expect them, the maintainer
# scripts make /var/lib/quv (0700) and enable no service, the installed
# programs run, its dependencies come from the libraries it links, a
# removal keeps /var/lib/quv and a purge leaves nothing of the package
# behind; lintian finds no error. Needs root (dpkg runs the maintainer
# scripts chrooted into the throwaway root).
set -uo pipefail
deb=$(realpath "${1:?usage: tests/package/check_package.sh PACKAGE.deb}")
[ "$(id -u)" = 0 ] || { echo "needs root (dpkg chroots into the throwaway root): skipped"; exit 77; }

root=$(mktemp -d /tmp/quv-package-root.XXXXXX)
trap 'rm -rf "$root"' EXIT
trap 'exit 143' TERM INT

passed=0
failed=0
check() {
  if (eval "$2"); then
    echo "ok:     $1"
    passed=$((passed + 1))
  else
    echo "FAILED: $1"
    failed=$((failed + 1))
  fi
}

# The throwaway root: dpkg's database, and the shell and tools the
# maintainer scripts call, with the libraries they load.
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers} "$root/tmp" "$root/bin"
touch "$root/var/lib/dpkg/status"
for tool in sh mkdir rm; do
  for f in $(command -v "$tool") $(ldd "$(command -v "$tool")" | grep -o '/[^ ]*'); do
    mkdir -p "$root$(dirname "$f")"
    cp -L "$f" "$root$f"
    [ "$(dirname "$f")" = /bin ] || [ "$(dirname "$f")" = /usr/bin ] || continue
    cp -L "$f" "$root/bin/$(basename "$f")"
  done
done
before=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort)

echo "== dpkg --root $root -i $(basename "$deb")"
dpkg --root="$root" --force-depends -i "$deb" > "$root/.install.log" 2>&1
check "the package installs" '[ $? = 0 ] || ! cat "$root/.install.log"'
check "the programs are in /usr/sbin" \
  'for p in quv-sn quv-sa quv-sca quv-cli; do [ -x "$root/usr/sbin/$p" ] || exit 1; done'
units=$(ls "$root"/lib/systemd/system/quv-*.service 2> /dev/null | wc -l)
check "three systemd units in /lib/systemd/system" '[ "$units" = 3 ]'
check "every unit's ExecStart names an installed program" \
  '! grep -h "^ExecStart=" "$root"/lib/systemd/system/quv-*.service | sed "s/^ExecStart=//; s/ .*//" |
     while read -r p; do [ -x "$root$p" ] || echo "missing $p"; done | grep -q .'
check "the MIB is where Net-SNMP looks" '[ -f "$root/usr/share/snmp/mibs/QUV-MIB.txt" ]'
check "the docs, copyright and changelog are in /usr/share/doc/quv" \
  '[ -f "$root/usr/share/doc/quv/operation-guide.md" ] && [ -f "$root/usr/share/doc/quv/copyright" ] &&
   [ -f "$root/usr/share/doc/quv/changelog.gz" ]'
check "/var/lib/quv is made with mode 0700" '[ "$(stat -c %a "$root/var/lib/quv" 2> /dev/null)" = 700 ]'
check "no service is enabled" '! find "$root/etc" -name "*.wants" 2> /dev/null | grep -q .'
dir=$(mktemp -d)
version=$(VQ_QUV_SENSOR_DIR=$dir "$root/usr/sbin/quv-sn" -v 2> /dev/null)
usage=$(VQ_QUV_SENSOR_DIR=$dir "$root/usr/sbin/quv-sa" -h 2> /dev/null)
rm -rf "$dir"
check "the installed quv-sn -v runs ($version)" '[[ $version == "quv-sn v"* ]]'
check "the installed quv-sa -h runs" '[[ $usage == *"-c {filename}"* ]]'
# The Debian packages of the shared libraries the programs link.
linked() {
  local lib path real
  for lib in $(objdump -p "$root"/usr/sbin/quv-* | awk '$1 == "NEEDED" { print $2 }' | sort -u); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l { print $NF; exit }')
    [ -n "$path" ] || { echo "unresolved:$lib"; continue; }
    # dpkg knows a file by the path its package gave, under /lib or /usr/lib.
    real=$(realpath "$path")
    { dpkg -S "$path" || dpkg -S "$real" || dpkg -S "${real#/usr}" || echo "unowned:$lib"; } 2> /dev/null |
      head -n 1 | cut -d: -f1
  done | sort -u
}
depends=$(dpkg-deb -f "$deb" Depends)
libraries=$(linked | tr '\n' ' ')
check "it depends on the packages of the libraries it links ($libraries)" \
  'for l in $libraries; do [[ ", $depends" == *", $l "* || ", $depends," == *", $l,"* ]] || exit 1; done'
check "libsnmp and libhbaapi among them" '[[ $depends == *libsnmp* && $depends == *libhbaapi* ]]'

echo "== dpkg --remove, then --purge"
echo "kept" > "$root/var/lib/quv/collector-data"
dpkg --root="$root" --remove quv > "$root/.remove.log" 2>&1
check "a removal keeps /var/lib/quv and its data" \
  '[ -f "$root/var/lib/quv/collector-data" ] && [ ! -e "$root/usr/sbin/quv-sn" ]'
dpkg --root="$root" --purge quv > "$root/.purge.log" 2>&1
rm -f "$root"/.install.log "$root"/.remove.log "$root"/.purge.log
after=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort)
check "a purge leaves nothing of the package behind" \
  '[ "$before" = "$after" ] || ! diff <(echo "$before") <(echo "$after")'
check "dpkg knows the package no more" '! dpkg --root="$root" -s quv > /dev/null 2>&1'

echo "== lintian"
lintian --tag-display-limit 0 "$deb" > "$root/lintian.txt" 2>&1
sed -n 's/^/   /p' "$root/lintian.txt"
check "lintian finds no error" '! grep -q "^E: " "$root/lintian.txt"'

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
