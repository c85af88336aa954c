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
"""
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
    while time.time() < start + seconds:
        os.write(ctl, ("event 0 1 1 %d 1 %s\nevent 0 1 8 %d 1 %s\n" % (plogi, SAN_PLOGI, ls_rjt, SAN_LS_RJT)).encode())
        fired += plogi + ls_rjt
        tick += 1
        time.sleep(max(0.0, tick - time.time()))
    print("events: %d fired in %d s" % (fired, seconds))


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


def main(argv):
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
