#!/usr/bin/env bash
# Runs the Collector session (scripts/collector-session.sh) against the
# programs of a build, in a temporary directory, and checks what it printed
# decoded: a SET over SNMPv2c and one over SNMPv3 without privacy refused;
# the handshake and the programming accepted (over SNMPv3 at authPriv); every
# path with a latency record whose I/O count is the reads the session made on
# its device and whose histogram holds them all, each bucket shown with its
# range; the scope records of the events fired;
# the end of each GetData; an initiator without records left out of the
# regular answer; the answer asked for again equal to the lost one;
# a clean stop. Afterwards no loop device of the session may be attached.
#
#   tests/suite/collector_session_test.sh SOURCE_DIR BUILD_DIR
#
# Exits 77 (skipped) without root or loop devices.
set -uo pipefail
src=$1
build=$2
[ "$(id -u)" = 0 ] || { echo "needs root (namespaces, loop devices): skipped"; exit 77; }
command -v losetup > /dev/null && [ -e /dev/loop-control ] || { echo "no loop devices: skipped"; exit 77; }

work=$(mktemp -d /tmp/quv-session-test.XXXXXX)
images() { losetup -n -O NAME -j "$1" 2> /dev/null; }
cleanup() {
  local f l
  for f in "$work"/session/san/*.img; do
    [ -e "$f" ] || continue
    for l in $(images "$f"); do losetup -d "$l" 2> /dev/null || true; done
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

failures=0
check() {
  if eval "$2"; then
    echo "ok:     $1"
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

# The session ends itself (and with it every process it started) well
# before the test's own time-out.
timeout -s TERM 180 bash "$src/scripts/collector-session.sh" "$build" "$work/session" > "$work/out.txt" 2>&1
status=$?
cat "$work/out.txt"
echo
out="$work/out.txt"

# The lines of one block, from its heading to the next.
block() { awk -v h="$1" '/^== / { on = index($0, h) == 4 } on' "$out"; }
# "device count sum" for each path of a block: the I/O count of the path's
# newest latency record and the sum of its histogram's buckets. A collection
# boundary that passed after latency was programmed and before the reads (a
# slow start) leaves an earlier record under each path; with "earlier" the
# earlier records instead.
records() {
  block "$1" | awk -v which="${2:-newest}" '
    /^  path / { match($0, /\/dev\/loop[0-9]+/); device = substr($0, RSTART, RLENGTH) }
    /^    latency record/ {
      split($0, parts, ": "); split(parts[2], n, " "); count = n[1]; sum = 0
      if (device in newest) earlier[++e] = newest[device]
      newest[device] = device " " count " " sum }
    /^      bucket / {
      split($0, parts, "): "); split(parts[2], c, " "); sum += c[1]
      newest[device] = device " " count " " sum }
    END {
      if (which == "earlier") { for (i = 1; i <= e; i++) print earlier[i] }
      else for (d in newest) print newest[d] }'
}
earlierWithoutIo() { ! records "$1" earlier | awk '$2 != 0 || $3 != 0' | grep -q .; }
# "device count count" for each device the reads of a block went to.
reads() { block "$1" | awk '/ reads of 4 KiB on path / { gsub(/[()]/, "", $NF); print $NF, $1, $1 }'; }

check "the session ended with status 0 (was $status)" '[ "$status" = 0 ]'
check "a SET over SNMPv2c is refused" 'grep -q "^   SNMPv2c, community collector: refused" "$out"'
check "a SET over SNMPv3 without privacy is refused" \
  'grep -q "^   SNMPv3 user collector at authNoPriv: refused" "$out"'
check "the handshake is accepted" 'grep -q "^HandshakeResponse to Handshake #1 from the sensor" "$out"'
for request in "SetLatencyParams #2" "SetScopeParams #3" "SetCollectionPeriod #4"; do
  check "$request is accepted" 'grep -q "^SuccessResponse to $request$" "$out"'
done
for phase in "GetData, immediate:Reads and events before the next collection" \
  "GetData, regular:Reads and events before the collection after"; do
  answer=${phase%%:*} made=${phase#*:}
  check "$answer: four paths, each with a latency record" '[ "$(records "$answer" | sort -u | wc -l)" = 4 ]'
  check "$answer: any earlier latency record of a path has no I/O" 'earlierWithoutIo "$answer"'
  check "$answer: each path's I/O count and histogram are its reads" \
    '[ -n "$(reads "$made")" ] && [ "$(records "$answer" | sort)" = "$(reads "$made" | sort)" ]'
  check "$answer: end of data" 'block "$answer" | grep -q "^EndOfDataResponse to GetData #[56]: end of data$"'
done
check "the histogram's buckets are shown with their ranges and shares" \
  'block "GetData, immediate" | grep -qE "^      bucket +[0-9]+ \([0-9a-z ]+ us\): +[0-9]+  #+ +[0-9]+%$"'
check "GetData, immediate: 5 PLOGI on the first adapter port" \
  'block "GetData, immediate" | grep -A1 "port 10:00:00:00:c9:00:00:01: 1 scope record" |
     grep -q "scope record: ELS PLOGI (1/1), 5 occurrences, .*, about port 50:06:01:61:00:00:00:01$"'
check "GetData, immediate: 3 QFULL on the second adapter port" \
  'block "GetData, immediate" | grep -A1 "port 10:00:00:00:c9:00:00:02: 1 scope record" |
     grep -q "scope record: SCSI QFULL (4/1), 3 occurrences"'
check "GetData, regular: the 2 PLOGI fired since, and nothing already acknowledged" \
  '[ "$(block "GetData, regular" | grep -c "scope record:")" = 1 ] &&
   block "GetData, regular" | grep -q "scope record: ELS PLOGI (1/1), 2 occurrences"'
check "GetData, regular: the second adapter port, sent before and without records now, is left out" \
  '! block "GetData, regular" | grep -q "initiator .* port 10:00:00:00:c9:00:00:02"'
check "the answer asked for again is the lost one" \
  'grep -q "^(sent again under index [0-9]*, the same bytes as the lost one:)$" "$out"'
check "nothing undecodable" '! grep -q "does not decode\|no answer" "$out"'
check "a clean stop, libfaketime's /dev/shm entries gone" \
  'grep -q "stopped cleanly: no process, pid file, fifo, /dev/shm entry or shared memory segment left" "$out"'
check "no sanitizer report" \
  '! grep -l -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work"/session/*.out 2> /dev/null | grep -q .'
noLoopsLeft() {
  local f
  for f in "$work"/session/san/*.img; do [ -z "$(images "$f")" ] || return 1; done
}
check "no loop device left attached" noLoopsLeft
[ "$failures" = 0 ]
