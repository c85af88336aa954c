#!/usr/bin/env python3
"""Helpers of bench/soak.sh.

  soak.py scope DIR CONTROL SECONDS
      Plays the sensor's side of quv-sca for SECONDS: StartScope, then a
      GetScopeData every 2 s, while the simulated vendor library (its control
      fifo CONTROL) fires PLOGI events, which are counted into one record,
      and LS_RJT events, which make new records, every second.
  soak.py report CSV COLLECTOR_COUNTS
      Reads the samples and says, per daemon, whether RSS and open file
      descriptors stopped growing after the warm-up.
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


def report(path, counts):
    samples = {}
    with open(path) as f:
        for row in csv.DictReader(f):
            samples.setdefault(row["daemon"], []).append(row)
    print("| daemon | RSS start KiB | RSS after warm-up | RSS end | max RSS 2nd third | max RSS last third "
          "| CPU % | fds start/end | growth |")
    print("|---|---|---|---|---|---|---|---|---|")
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
        print("| %s | %d | %d | %d | %s | %s | %.1f | %d/%d | %s |" % (
            daemon, rss[0], rss[third], rss[-1], max(middle) if middle else "-", max(last) if last else "-",
            load, fds[0], fds[-1], "stopped" if stopped else "STILL GROWING"))
    try:
        with open(counts) as f:
            print(f.read().strip())
    except OSError:
        pass
    print("Growth stopped in every daemon." if stopped_all else "Growth did NOT stop in every daemon.")
    return 0 if stopped_all else 1


def main(argv):
    if len(argv) == 5 and argv[1] == "scope":
        scope(argv[2], argv[3], float(argv[4]))
        return 0
    if len(argv) == 4 and argv[1] == "report":
        return report(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
