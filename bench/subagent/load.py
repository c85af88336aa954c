#!/usr/bin/env python3
"""Load on quv-sa: concurrent Collectors through a private snmpd, quv-sa and
the test fake sensor, optionally with the sensor stopped (SIGSTOP) for a while
in the middle, then one Collector bursting alone.

Each Collector (its own UDP socket, SNMP v2c encoded here, so that no
process is started per request) sends a Handshake SET (a request number of its own in bytes 12
to 15) and then GETNEXTs on index 100, again and again. At the end the SETs
the fake sensor logged are matched against the SETs that were acknowledged:
doubled (logged more than once), lost (acknowledged, never logged), and
failed-but-delivered (an error answer, logged all the same).

Run by bench/subagent/load.sh inside a private IPC namespace. Not a test: it
prints figures.
"""
import argparse
import os
import signal
import socket
import statistics
import sys
import threading
import time

BASE = ".1.3.6.1.4.1.32473.7.1.1"


def request_hex(req_type, number):
    # The 33-byte message header (version 1, the type, the request number,
    # sender 127.0.0.1) with an empty body.
    return ("0c00000006020102%02x020006%08x067f0000010a000000070c000000010201" % (req_type, number))


def ber(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        lb = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(lb)]) + lb
    return bytes([tag]) + head + body


def ber_int(v):
    return ber(0x02, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big", signed=True))


def ber_oid(text):
    ids = [int(x) for x in text.strip(".").split(".")]
    out = bytearray([40 * ids[0] + ids[1]])
    for i in ids[2:]:
        chunk = [i & 0x7F]
        i >>= 7
        while i:
            chunk.insert(0, 0x80 | (i & 0x7F))
            i >>= 7
        out += bytes(chunk)
    return ber(0x06, bytes(out))


def ber_read(data, pos):
    tag = data[pos]
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(data[pos:pos + k], "big")
        pos += k
    return tag, data[pos:pos + n], pos + n


class Snmp:
    """SNMP v2c GETNEXT and SET over one UDP socket, the way a Collector
    library sends them (no process per request)."""

    def __init__(self, port, community):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.connect(("127.0.0.1", port))
        self.sock.settimeout(5)
        self.community = community.encode()
        self.reqid = 0

    def call(self, pdu_tag, oid, value):
        self.reqid = (self.reqid + 1) & 0x7FFFFFFF
        varbind = ber(0x30, ber_oid(oid) + value)
        pdu = ber(pdu_tag, ber_int(self.reqid) + ber_int(0) + ber_int(0) + ber(0x30, varbind))
        self.sock.send(ber(0x30, ber_int(1) + ber(0x04, self.community) + pdu))
        while True:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return -1
            _, msg, _ = ber_read(data, 0)
            _, _, pos = ber_read(msg, 0)      # version
            _, _, pos = ber_read(msg, pos)    # community
            _, pdu_body, _ = ber_read(msg, pos)
            _, rid, p = ber_read(pdu_body, 0)
            if int.from_bytes(rid, "big", signed=True) != self.reqid:
                continue  # an answer to an earlier, timed-out request
            _, status, p = ber_read(pdu_body, p)
            return int.from_bytes(status, "big")

    def getnext(self, oid):
        return self.call(0xA1, oid, b"\x05\x00")

    def set(self, oid, data):
        return self.call(0xA3, oid, ber(0x04, data))


class Collector(threading.Thread):
    def __init__(self, cid, port, until, results, getnexts_per_set):
        super().__init__(daemon=True)
        self.cid, self.port, self.until = cid, port, until
        self.results, self.getnexts_per_set = results, getnexts_per_set

    def run(self):
        snmp = Snmp(self.port, "collector")
        seq = 0
        while time.monotonic() < self.until:
            seq += 1
            number = self.cid * 1000000 + seq
            t0 = time.monotonic()
            status = snmp.set(BASE + ".100", bytes.fromhex(request_hex(1, number)))
            t1 = time.monotonic()
            self.results.append(("set", t0, t1, status == 0, number))
            for _ in range(self.getnexts_per_set):
                t0 = time.monotonic()
                status = snmp.getnext(BASE + ".100")
                t1 = time.monotonic()
                self.results.append(("getnext", t0, t1, status == 0, 0))


def pct(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    k = min(len(values) - 1, max(0, int(round(p / 100.0 * len(values) + 0.5)) - 1))
    return values[k]


def run_phase(n, seconds, port, getnexts_per_set, sensor_pid=None, stop_at=None, stop_for=0):
    results = []
    start = time.monotonic()
    until = start + seconds
    threads = [Collector(i + 1 + (100 if n == 1 else 0), port, until, results, getnexts_per_set)
               for i in range(n)]
    for t in threads:
        t.start()
    window = None
    if sensor_pid and stop_at is not None:
        time.sleep(stop_at)
        os.kill(sensor_pid, signal.SIGSTOP)
        s0 = time.monotonic()
        time.sleep(stop_for)
        os.kill(sensor_pid, signal.SIGCONT)
        window = (s0, time.monotonic())
    for t in threads:
        t.join()
    return results, time.monotonic() - start, window


def report(name, results, elapsed, window):
    print("== %s: %d requests in %.1f s, %.0f requests/s" % (name, len(results), elapsed, len(results) / elapsed))
    errors = [r for r in results if not r[3]]
    print("   errors: %d (SET %d, GETNEXT %d)" % (len(errors), sum(1 for r in errors if r[0] == "set"),
                                                 sum(1 for r in errors if r[0] == "getnext")))
    gn = [r for r in results if r[0] == "getnext"]

    def inside(r):
        return window is not None and r[1] < window[1] and r[2] > window[0]
    normal = [(r[2] - r[1]) * 1000 for r in gn if not inside(r)]
    stopped = [(r[2] - r[1]) * 1000 for r in gn if inside(r)]
    print("   GETNEXT otherwise:      n=%d p50 %.1f ms p99 %.1f ms" % (len(normal), pct(normal, 50), pct(normal, 99)))
    if window:
        print("   GETNEXT sensor stopped: n=%d p50 %.1f ms p99 %.1f ms max %.1f ms" % (
            len(stopped), pct(stopped, 50), pct(stopped, 99), max(stopped) if stopped else float("nan")))
        sets_in = [r for r in results if r[0] == "set" and inside(r)]
        print("   SETs while stopped: %d, failed %d, p99 %.1f ms" % (
            len(sets_in), sum(1 for r in sets_in if not r[3]), pct([(r[2] - r[1]) * 1000 for r in sets_in], 99)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--sensor-pid", type=int, required=True)
    ap.add_argument("--clients", type=int, default=16)
    ap.add_argument("--seconds", type=float, default=150)
    ap.add_argument("--burst-seconds", type=float, default=20)
    ap.add_argument("--stop", action="store_true", help="SIGSTOP the sensor for 10 s in the middle")
    ap.add_argument("--getnexts-per-set", type=int, default=4)
    a = ap.parse_args()

    all_results = []
    results, elapsed, window = run_phase(a.clients, a.seconds, a.port, a.getnexts_per_set, a.sensor_pid,
                                         a.seconds / 2 - 5 if a.stop else None, 10)
    report("%d Collectors%s" % (a.clients, ", sensor stopped 10 s in the middle" if a.stop else ""),
           results, elapsed, window)
    all_results += results
    results, elapsed, _ = run_phase(1, a.burst_seconds, a.port, a.getnexts_per_set)
    report("1 Collector bursting alone", results, elapsed, None)
    all_results += results

    time.sleep(2)  # the sensor takes what is left in the slot
    logged = {}
    with open(a.work + "/fake-sensor-requests.log") as f:
        for line in f:
            line = line.strip()
            if len(line) >= 32:
                number = int(line[24:32], 16)
                logged[number] = logged.get(number, 0) + 1
    sets = [r for r in all_results if r[0] == "set"]
    acked = {r[4] for r in sets if r[3]}
    failed = {r[4] for r in sets if not r[3]}
    doubled = sum(1 for c in logged.values() if c > 1)
    lost = len(acked - set(logged))
    failed_delivered = len(failed & set(logged))
    print("== SETs: sent %d, acknowledged %d, delivered %d (distinct), doubled %d, "
          "acknowledged but undelivered %d, failed but delivered %d" % (
              len(sets), len(acked), len(logged), doubled, lost, failed_delivered))
    return 0


if __name__ == "__main__":
    sys.exit(main())
