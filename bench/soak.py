#!/usr/bin/env python3
"""Helpers of bench/soak.sh.

  soak.py scope DIR CONTROL SECONDS
      Plays the sensor's side of quv-sca for SECONDS: StartScope, then a
      GetScopeData every 2 s, while the simulated vendor library (its control
      fifo CONTROL) fires PLOGI events, which are counted into one record,
      and LS_RJT events, which make new records, every second.
  soak.py fire CONTROL SECONDS EVENTS
      Has the simulated vendor library (its control fifo CONTROL) fire EVENTS
      events a second for SECONDS, at the simulated SAN's first target
      port: two thirds PLOGI, one third LS_RJT.
  soak.py report CSV COLLECTOR_COUNTS [LOGS_CSV]
      Reads the samples and says, per daemon, whether RSS and open file
      descriptors stopped growing after the warm-up (the first third), with
      the RSS slope after it; from the log sizes, the bytes each log file
      took an hour and the largest size it reached.
  soak.py faults DIR DECODER
      The report of a soak with faults (QUV_SOAK_KILL, QUV_SOAK_DROP): per
      kill, when the daemon was running again and when the suite next
      answered a whole GetData sent after the kill; the dropped answers and
      the resends that were not the same packet; the data units kept,
      decoded by DECODER (quv-demo-collector), with every record that came
      more than once; and per collection its latency records, with each
      incomplete or missing one and the kill that explains it. Exits 1 when a
      record came twice, something is not explained by a kill, or no whole
      GetData was answered after the last kill.
"""
import collections
import re
import subprocess
import csv
import errno
import os
import select
import sys
import time

PLOGI = "0000000021000000aa00000121000000bb000002"
LS_RJT = "0000000021000000aa000001070000000100000002000000"


def u8(value):
    return bytes([2, value])


def u32(value):
    return bytes([6]) + value.to_bytes(4, "big")


def wait_path(path, until):
    while not os.path.exists(path):
        if time.time() > until:
            raise SystemExit("soak scope: %s did not appear" % path)
        time.sleep(0.1)


def open_writer(path, until):
    """Opens a fifo for writing once its reader is there."""
    wait_path(path, until)
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            os.set_blocking(fd, True)
            return fd
        except OSError as e:
            if e.errno != errno.ENXIO or time.time() > until:
                raise
            time.sleep(0.1)


def read_exactly(fd, count, until):
    data = b""
    while len(data) < count:
        left = until - time.time()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit("soak scope: no answer from quv-sca")
        chunk = os.read(fd, count - len(data))
        if not chunk:
            raise SystemExit("soak scope: quv-sca closed its fifo")
        data += chunk
    return data


def exchange(cmd, out, body):
    """One command of the protocol helper's framing; returns the answer's length."""
    os.write(cmd, len(body).to_bytes(4, "big") + body)
    length = int.from_bytes(read_exactly(out, 4, time.time() + 30), "big")
    read_exactly(out, length, time.time() + 30)
    return length


def scope(directory, control, seconds):
    start = time.time()
    cmd = open_writer(os.path.join(directory, "quvscacmd.fifo"), start + 30)
    wait_path(os.path.join(directory, "quvscaout.fifo"), start + 30)
    out = os.open(os.path.join(directory, "quvscaout.fifo"), os.O_RDONLY)
    exchange(cmd, out, u8(0) + u32(1000))  # StartScope with the sensor's limit
    ctl = open_writer(control, start + 30)
    answers = answer_bytes = fired = 0
    next_collect = time.time() + 2
    while time.time() < start + seconds:
        os.write(ctl, ("event 0 1 1 200 1 %s\nevent 0 1 8 100 1 %s\n" % (PLOGI, LS_RJT)).encode())
        fired += 300
        if time.time() >= next_collect:
            answer_bytes += exchange(cmd, out, u8(1))  # GetScopeData
            answers += 1
            next_collect += 2
        time.sleep(1)
    exchange(cmd, out, u8(2))  # Stop
    print("scope: %d events fired, %d GetScopeData answers, %d bytes" % (fired, answers, answer_bytes))


# A PLOGI and an LS_RJT about the simulated SAN's target port 5006016100000000
# (node 5006016000000000).
SAN_PLOGI = "00000000" "5006016100000000" "5006016000000000"
SAN_LS_RJT = "00000000" "5006016100000000" "070000000100000002000000"


def fire(control, seconds, per_second):
    start = time.time()
    ctl = open_writer(control, start + 30)
    plogi = max(1, per_second * 2 // 3)
    ls_rjt = max(0, per_second - plogi)
    fired = 0
    tick = start
    missed = 0
    while time.time() < start + seconds:
        try:
            os.write(ctl, ("event 0 1 1 %d 1 %s\nevent 0 1 8 %d 1 %s\n" % (plogi, SAN_PLOGI, ls_rjt, SAN_LS_RJT)).encode())
            fired += plogi + ls_rjt
        except BrokenPipeError:
            # quv-sca ended (a soak with faults kills it): its next start
            # makes the control fifo anew.
            os.close(ctl)
            missed += plogi + ls_rjt
            try:
                ctl = open_writer(control, time.time() + 30)
            except (OSError, SystemExit):
                break
        tick += 1
        time.sleep(max(0.0, tick - time.time()))
    print("events: %d fired in %d s%s" % (fired, seconds, ", %d not fired while quv-sca was down" % missed if missed else ""))


def slope(t, values):
    """The least-squares slope of values over t, per hour."""
    n = len(t)
    if n < 2:
        return 0.0
    mt, mv = sum(t) / n, sum(values) / n
    var = sum((x - mt) ** 2 for x in t)
    if var == 0:
        return 0.0
    return 3600.0 * sum((x - mt) * (v - mv) for x, v in zip(t, values)) / var


def log_report(path):
    """Per log file: bytes written an hour (a rotation adds what the renamed
    file had beyond the last sample) and the largest size seen."""
    rows = {}
    with open(path) as f:
        for row in csv.DictReader(f):
            if not row["bytes"]:
                continue  # sampled while the file was being rotated
            rows.setdefault(row["file"], []).append((float(row["elapsed_s"]), int(row["bytes"]),
                                                    int(row["previous_bytes"])))
    print("| log | bytes at start | bytes written | per hour | rotations | largest file |")
    print("|---|---|---|---|---|---|")
    for name, samples in sorted(rows.items()):
        written = rotations = 0
        for (_, size, _), (_, next_size, next_previous) in zip(samples, samples[1:]):
            if next_size < size:
                rotations += 1
                written += max(0, next_previous - size) + next_size
            else:
                written += next_size - size
        span = samples[-1][0] - samples[0][0]
        largest = max(max(s, p) for _, s, p in samples)
        print("| %s | %d | %d | %.1f MB | %d | %d |" % (
            name, samples[0][1], written, written * 3600.0 / span / 1e6 if span > 0 else 0.0, rotations, largest))


def report(path, counts, logs=None):
    samples = {}
    with open(path) as f:
        for row in csv.DictReader(f):
            samples.setdefault(row["daemon"], []).append(row)
    print("| daemon | RSS start KiB | RSS after warm-up | RSS end | max RSS 2nd third | max RSS last third "
          "| RSS slope after warm-up KiB/h | CPU % | fds start/warm-up/end | threads start/end | growth |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    stopped_all = True
    for daemon, rows in samples.items():
        t = [float(r["elapsed_s"]) for r in rows]
        rss = [int(r["rss_kib"]) for r in rows]
        fds = [int(r["fds"]) for r in rows]
        cpu = [float(r["cpu_s"]) for r in rows]
        third = max(1, len(rows) // 3)
        middle, last = rss[third:2 * third], rss[2 * third:]
        # Growth stopped: the last third holds no RSS above the middle third's
        # peak (beyond allocator noise) and no more descriptors than after warm-up.
        tolerance = max(256, rss[third] // 100)
        stopped = (not middle or not last or max(last) <= max(middle) + tolerance) and fds[-1] <= fds[third]
        stopped_all = stopped_all and stopped
        span = t[-1] - t[0]
        load = 100.0 * (cpu[-1] - cpu[0]) / span if span > 0 else 0.0
        threads = [int(r["threads"]) for r in rows]
        print("| %s | %d | %d | %d | %s | %s | %+.0f | %.1f | %d/%d/%d | %d/%d | %s |" % (
            daemon, rss[0], rss[third], rss[-1], max(middle) if middle else "-", max(last) if last else "-",
            slope(t[third:], rss[third:]), load, fds[0], fds[third], fds[-1], threads[0], threads[-1],
            "stopped" if stopped else "STILL GROWING"))
    try:
        with open(counts) as f:
            print(f.read().strip())
    except OSError:
        pass
    if logs:
        log_report(logs)
    print("Growth stopped in every daemon." if stopped_all else "Growth did NOT stop in every daemon.")
    return 0 if stopped_all else 1


def lines_of(path):
    try:
        with open(path) as f:
            return [line.split() for line in f if line.strip()]
    except OSError:
        return []


def decoded_records(path, decoder):
    """(arrival time, unit's GetData number, record key, collection time) of
    every record in the units of path (units.txt, dropped.txt), the key
    being the object the record is about and the record's own lines."""
    units = lines_of(path)
    if not units:
        return []
    text = "\n".join(" ".join(u[3:]) for u in units) + "\n"
    out = subprocess.run([decoder, "decode"], input=text, capture_output=True, text=True, check=True).stdout
    records = []
    unit = -1
    context = None
    current = None

    def flush():
        if current:
            key = context + "\n" + "\n".join(current)
            match = re.match(r"\s+latency record at (\d\d:\d\d:\d\d) UTC", current[0])
            records.append((float(units[unit][0]), units[unit][1], key, match.group(1) if match else None))

    for line in out.splitlines():
        if line.startswith("CapturedDataResponse") or line.startswith("(a response"):
            flush()
            current = None
            unit += 1
            context = None
        elif line.startswith("      ") and current:
            current.append(line)
        elif line.startswith("    "):
            flush()
            current = [line]
        elif line.startswith("  "):
            flush()
            current = None
            context = line
    flush()
    return records


def faults(directory, decoder):
    kills = [(float(k[0]), k[2]) for k in lines_of(os.path.join(directory, "kills.txt"))]
    life = lines_of(os.path.join(directory, "lifecycle.txt"))
    fetches = lines_of(os.path.join(directory, "fetches.txt"))
    sets = {f[2]: float(f[0]) for f in fetches if f[1] == "set"}
    ends = sorted((float(f[0]), sets.get(f[2], 0.0)) for f in fetches if f[1] == "end")
    stop = min([float(e[0]) for e in life if e[1] == "stop"] or [float("inf")])
    ok = True

    print("Kills: %d" % len(kills))
    print("| at s | daemon | running again after s | others that ended (heartbeat) | whole GetData answered after s |")
    print("|---|---|---|---|---|")
    for at, name in kills:
        starts = [float(e[0]) for e in life if e[1] == "start" and e[2] == name and float(e[0]) > at]
        others = sorted({e[2] for e in life if e[1] == "ended" and e[4] != "137" and at < float(e[0]) < min(stop, at + 30)})
        answered = [end for end, sent in ends if sent > at]
        print("| %.1f | %s | %s | %s | %s |" % (
            at, name, "%.1f" % (starts[0] - at) if starts else "never",
            ", ".join(others) or "-", "%.1f" % (answered[0] - at) if answered else "NEVER"))
        if not answered:
            ok = False
    statuses = collections.Counter((e[2], e[4]) for e in life if e[1] == "ended")
    print("Daemon ends by (daemon, status): " + ", ".join("%s %s: %d" % (k[0], k[1], v) for k, v in sorted(statuses.items())))

    try:
        with open(os.path.join(directory, "collector.txt")) as f:
            print(f.read().strip())
    except OSError:
        pass
    # A daemon's end (killed, or ended by its heartbeat or for want of its
    # peer) explains what it held: the sensor's collections, the sub-agent's
    # queued answers.
    endings = [(float(e[0]), e[2], "killed" if e[4] == "137" else "ended with status " + e[4])
               for e in life if e[1] == "ended" and float(e[0]) < stop]
    explained_by = lambda t, names, before, after: [
        "%s %s at %.1f s" % (n, how, k) for k, n, how in endings if n in names and t - before <= k <= t + after]
    for line in open(os.path.join(directory, "resends.txt")) if os.path.exists(os.path.join(directory, "resends.txt")) else []:
        if line[0].isdigit():
            t = float(line.split()[0])
            why = explained_by(t, ("quv-sa", "quv-sn"), 15, 0)
            print("resend not the same at %.1f s: %s" % (t, "; ".join(why) or "NOT EXPLAINED"))
            ok = ok and bool(why)

    records = decoded_records(os.path.join(directory, "units.txt"), decoder)
    seen = collections.defaultdict(list)
    for t, number, key, _ in records:
        seen[key].append((t, number))
    twice = {k: v for k, v in seen.items() if len(v) > 1}
    latency = [r for r in records if r[3]]
    print("Records kept: %d (%d latency, %d scope); came more than once: %d" % (
        len(records), len(latency), len(records) - len(latency), len(twice)))
    for key, arrivals in list(twice.items())[:10]:
        print("  twice: %s ... at %s" % (key.splitlines()[1].strip()[:60], ", ".join(
            "%.1f s (GetData #%s)" % a for a in arrivals)))
    ok = ok and not twice
    # What dropped first answers held and never came again: lost in the
    # documented way.
    dropped = [r for r in decoded_records(os.path.join(directory, "dropped.txt"), decoder) if r[2] not in seen]
    lost_first = {(r[2].splitlines()[0], r[3]) for r in dropped if r[3]}
    print("Records lost with a dropped first answer (documented): %d (%d latency)" % (len(dropped), len(lost_first)))

    # Collections, by the time their latency records are stamped with (the
    # start of the interval sampled; a restarted sensor's first interval
    # starts when it does). The sensor's clock runs SPEED times the real one
    # from clock_us on, so a stamp gives the real time too.
    clock = lines_of(os.path.join(directory, "clock.txt"))
    if latency and clock:
        begin_us, clock_us, speed = int(clock[0][0]), int(clock[0][1]), float(clock[0][2])
        start_of_day = (clock_us / 1e6) % 86400

        def real(hms):
            h, m, s = (int(x) for x in hms.split(":"))
            return ((h * 3600 + m * 60 + s - start_of_day) % 86400) / speed + (clock_us - begin_us) / 1e6

        # A collection's records carry its boundary's time. A regular GetData
        # also takes what was sampled since the last boundary, stamped with
        # its own time, and a restarted sensor's first collection stamps each
        # object with when its sampling began: stamps a second or two apart
        # are one collection.
        stamps = collections.defaultdict(set)
        for _, _, key, when in latency:
            stamps[when].add(key.splitlines()[0])
        groups = []
        for when in sorted(stamps, key=real):
            if groups and real(when) - real(groups[-1][-1]) <= 3 / speed:
                groups[-1].append(when)
            else:
                groups.append([when])
        objects = set().union(*stamps.values())
        step = 900 / speed
        got = [set().union(*(stamps[w] for w in g)) for g in groups]
        print("Collections with latency records: %d, %d of them whole (%d objects with a latency record)" % (
            len(groups), sum(1 for g in got if g == objects), len(objects)))
        lost_other = 0
        first, last = real(groups[0][0]), real(groups[-1][0])

        def judge(at, label, have, whens):
            nonlocal ok, lost_other
            missing = objects - have
            documented = {o for o in missing if any((o, w) in lost_first for w in whens)}
            why = explained_by(at, ("quv-sn", "quv-sa"), 2 * step, 2 * step)
            rest = len(missing) - len(documented)
            lost_other += rest
            print("  %s (about %.0f s): %d of %d objects%s%s" % (
                label, at, len(have), len(objects),
                ", %d in dropped first answers" % len(documented) if documented else "",
                (", %d: %s" % (rest, "; ".join(why) or "NOT EXPLAINED")) if rest else ""))
            ok = ok and (not rest or bool(why))

        # The first and last collections may be cut by the programming and
        # the end of the run.
        for g, have in zip(groups[1:-1], got[1:-1]):
            if have != objects:
                judge(real(g[0]), "records stamped " + ", ".join(g), have, g)
        # A boundary (every 900 s of the sensor's clock) between them with
        # no records stamped with it.
        def secs(hms):
            h, m, sec = (int(x) for x in hms.split(":"))
            return (h * 3600 + m * 60 + sec - start_of_day) % 86400 + start_of_day

        have_secs = {secs(w) for w in stamps}
        boundary = (secs(groups[0][0]) // 900 + 1) * 900
        while boundary < secs(groups[-1][0]):
            if boundary not in have_secs:
                judge((boundary - start_of_day) / speed + (clock_us - begin_us) / 1e6,
                      "no records stamped %02d:%02d:00" % (boundary // 3600 % 24, boundary // 60 % 60), set(), [])
            boundary += 900
        print("Latency records lost otherwise (each explained by a kill above, or not): %d" % lost_other)
    print("Every fault was recovered from and explained." if ok else "Something above is NOT explained.")
    return 0 if ok else 1


def main(argv):
    if len(argv) == 4 and argv[1] == "faults":
        return faults(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "scope":
        scope(argv[2], argv[3], float(argv[4]))
        return 0
    if len(argv) == 5 and argv[1] == "fire":
        fire(argv[2], float(argv[3]), int(argv[4]))
        return 0
    if len(argv) in (4, 5) and argv[1] == "report":
        return report(*argv[2:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
