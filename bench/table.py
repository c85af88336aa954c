#!/usr/bin/env python3
"""Prints the benchmark table from the JSON files bench/run-all.sh leaves.

Usage: bench/table.py DIR  (DIR holds bench_sensor_latency.json, ...)

Every figure is set beside a reference measured in the same run of the same
program, so that the ratio holds on a shared, noisy machine. A benchmark
that is missing, failed or lacks a run gives "n/a" in its rows.
"""
import json
import os
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(directory, program):
    """The runs of one benchmark program, or [] when it left no JSON."""
    try:
        with open(os.path.join(directory, program + ".json")) as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []


class Runs:
    def __init__(self, runs):
        self.runs = [r for r in runs if not r.get("error_occurred")]

    def pick(self, family, *parts):
        """The run of the family whose name holds every part: the median
        when the run was repeated, else the run itself; None when absent."""
        found = []
        for r in self.runs:
            name = r.get("run_name", r.get("name", "")).split("/")
            if name[0] == family and all(p in name[1:] for p in parts):
                found.append(r)
        for r in found:
            if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median":
                return r
        plain = [r for r in found if r.get("run_type") != "aggregate"]
        return plain[0] if plain else None

    def time_ns(self, family, *parts):
        r = self.pick(family, *parts)
        return r["real_time"] * TO_NS[r["time_unit"]] if r else None

    def value(self, field, family, *parts):
        r = self.pick(family, *parts)
        return r.get(field) if r else None

    def spread(self, field, family):
        """(median, min, max) of a field over a repeated run ("real_time" in
        ns); Nones when absent."""
        found = {}
        for r in self.runs:
            if r.get("run_name", r.get("name", "")).split("/")[0] == family and r.get("run_type") == "aggregate":
                v = r.get(field)
                if v is not None and field == "real_time":
                    v *= TO_NS[r["time_unit"]]
                found[r.get("aggregate_name")] = v
        return found.get("median"), found.get("min"), found.get("max")

    def repetitions(self, field, family, *parts):
        """The field of every repetition of the family's run, in the order of
        the repetitions ("real_time" gives the time in ns); [] when absent."""
        found = []
        for r in self.runs:
            name = r.get("run_name", r.get("name", "")).split("/")
            if r.get("run_type") == "aggregate" or name[0] != family or not all(p in name[1:] for p in parts):
                continue
            v = r["real_time"] * TO_NS[r["time_unit"]] if field == "real_time" else r.get(field)
            if v is not None:
                found.append((r.get("repetition_index", 0), v))
        return [v for _, v in sorted(found)]


def median(values):
    s = sorted(values)
    n = len(s)
    if n == 0:
        return None
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def ratio_spread(a, b):
    """The ratio of two figures measured in the same repetitions: the median
    of the per-repetition ratios and their range, as text; "" when either
    figure has fewer than two repetitions."""
    pairs = [x / y for x, y in zip(a, b) if x is not None and y]
    if len(pairs) < 2:
        return ""
    return " (median of %d: %s, range %s-%s)" % (len(pairs), fmt(median(pairs)), fmt(min(pairs)), fmt(max(pairs)))


def fmt(value, unit=""):
    if value is None:
        return "n/a"
    if abs(value) >= 100:
        text = "%.0f" % value
    elif abs(value) >= 10:
        text = "%.1f" % value
    else:
        text = "%.3g" % value
    return text + (" " + unit if unit else "")


def ratio(a, b):
    return a / b if a is not None and b else None


def ns_per(value_s):
    """An inverted rate counter (seconds per item) in ns."""
    return value_s * 1e9 if value_s is not None else None


def rows(d):
    lat = Runs(load(d, "bench_sensor_latency"))
    data = Runs(load(d, "bench_sensor_data"))
    tree = Runs(load(d, "bench_sensor_iotree"))
    scope = Runs(load(d, "bench_scopeagent"))
    sa = Runs(load(d, "bench_subagent"))
    dm = Runs(load(d, "bench_data_manager"))

    # Each row: figure, measured, reference, ratio, how the ratio reads.
    out = []

    def add(figure, measured, reference, r, reading):
        out.append((figure, measured, reference, fmt(r), reading))

    # diskstats sampling, at the framework's default log code (0x7F, no trace
    # lines) and at the sensor's own default (255, every trace line to a file)
    proc = lat.time_ns("BM_SamplingPassProc", "127")
    raw = lat.time_ns("BM_RawReadProc")
    add("diskstats sampling pass, this machine's /proc/diskstats, framework's default log code (0x7F)",
        fmt(proc and proc / 1e3, "us"), "raw read " + fmt(raw and raw / 1e3, "us"), ratio(proc, raw),
        "x raw read, goal <= 1.5")
    trace = lat.time_ns("BM_SamplingPassProc", "255")
    add("  the same at the sensor's default log code (255), trace lines to a file", fmt(trace and trace / 1e3, "us"),
        "raw read " + fmt(raw and raw / 1e3, "us"), ratio(trace, raw), "x raw read")
    per_device = "per_device"
    syn = ns_per(lat.value(per_device, "BM_SamplingPassSynthetic", "127"))
    rawsyn = ns_per(lat.value(per_device, "BM_RawReadSynthetic"))
    fgets = ns_per(lat.value(per_device, "BM_FgetsSscanfSynthetic"))
    chars = ns_per(lat.value(per_device, "BM_FromCharsSynthetic"))
    syn_reps = lat.repetitions(per_device, "BM_SamplingPassSynthetic", "127")
    add("diskstats sampling pass, 4096-device file in tmpfs, per device, framework's default log code (0x7F)",
        fmt(syn, "ns"), "std::from_chars parser " + fmt(chars, "ns"), ratio(syn, chars),
        "x the from_chars parser, goal <= 1.2" + ratio_spread(syn_reps, lat.repetitions(per_device, "BM_FromCharsSynthetic")))
    add("  the same against a raw read of the file", fmt(syn, "ns"), "raw read " + fmt(rawsyn, "ns"),
        ratio(syn, rawsyn), "x raw read")
    add("  the same against fgets + sscanf + map lookup", fmt(syn, "ns"), "fgets/sscanf " + fmt(fgets, "ns"),
        ratio(syn, fgets), "x fgets/sscanf, lower is better")
    syn255 = ns_per(lat.value(per_device, "BM_SamplingPassSynthetic", "255"))
    add("  the same at the sensor's default log code (255), trace lines to a file in the tmpfs", fmt(syn255, "ns"),
        "0x7F pass " + fmt(syn, "ns"), ratio(syn255, syn),
        "x the 0x7F pass, goal <= 2" + ratio_spread(lat.repetitions(per_device, "BM_SamplingPassSynthetic", "255"), syn_reps))

    # captured-data encoding
    memcpy = data.value("bytes_per_second", "BM_MemcpySameBytes")
    memcpy_reps = data.repetitions("bytes_per_second", "BM_MemcpySameBytes")
    for code, label, goal in (("63", "\"Encoded time\" line filtered (0x3F)", "goal >= 0.3 on a quiet machine"),
                              ("127", "framework's default log code (0x7F)", "goal >= 0.1"),
                              ("255", "sensor's default log code (255), every trace line (to /dev/null)",
                               "goal >= 0.05")):
        enc = data.value("bytes_per_second", "BM_EncodeCapturedData", code)
        add("captured-data encoding, 10,000 LUNs x 24 records, " + label, fmt(enc and enc / 1e6, "MB/s"),
            "memcpy " + fmt(memcpy and memcpy / 1e6, "MB/s"), ratio(enc, memcpy),
            "of memcpy, " + goal +
            ratio_spread(data.repetitions("bytes_per_second", "BM_EncodeCapturedData", code), memcpy_reps))
    quiet = data.value("items_per_second", "BM_RecordWithPurge", "0")
    loud = data.value("items_per_second", "BM_RecordWithPurge", "1")
    add("record() with purging, purge notice logged", fmt(loud and loud / 1e6, "M/s"),
        "notice off " + fmt(quiet and quiet / 1e6, "M/s"), ratio(loud, quiet), "of the rate without the notice")
    line = data.time_ns("BM_LogLine")
    add("one log line written to a file", fmt(line, "ns"), "-", None, "goal <= 1000 ns")
    many = data.time_ns("BM_LogLineManyConversions")
    add("  the Handshake notice line, eleven conversions", fmt(many, "ns"), "one log line " + fmt(line, "ns"),
        ratio(many, line), "x one line")

    # GetData drain: medians of nine interleaved runs, their range, the load
    sa_load = load_text(d, "bench_subagent")
    drain, drain_lo, drain_hi = sa.spread("items_per_second", "BM_QuvSaGetDataDrain")
    lossy, lossy_lo, lossy_hi = sa.spread("items_per_second", "BM_QuvSaGetDataDrainLossy")
    minimal, minimal_lo, minimal_hi = sa.spread("items_per_second", "BM_MinimalSubAgent")
    own, own_lo, own_hi = sa.spread("items_per_second", "BM_SnmpdOwnObject")
    drain_reps = sa.repetitions("items_per_second", "BM_QuvSaGetDataDrain")
    add("GetData drain through snmpd + AgentX, 1200-byte units (median of 9, range; %s)" % sa_load,
        fmt(drain, "units/s") + ranged(drain_lo, drain_hi),
        "minimal sub-agent " + fmt(minimal, "/s") + ranged(minimal_lo, minimal_hi), ratio(drain, minimal),
        "of the minimal AgentX sub-agent" +
        ratio_spread(drain_reps, sa.repetitions("items_per_second", "BM_MinimalSubAgent")))
    add("  the same losing one answer in ten, asked again with the same index (every unit once)",
        fmt(lossy, "units/s") + ranged(lossy_lo, lossy_hi), "lossless drain " + fmt(drain, "units/s"),
        ratio(lossy, drain),
        "of the lossless drain" + ratio_spread(sa.repetitions("items_per_second", "BM_QuvSaGetDataDrainLossy"), drain_reps))
    add("  snmpd answering its own object (for scale)", fmt(own, "/s") + ranged(own_lo, own_hi),
        "minimal sub-agent " + fmt(minimal, "/s"), ratio(own, minimal), "of the minimal AgentX sub-agent")

    # Handshake round trip: medians of nine interleaved runs, their range
    rt = Runs(load(d, "bench_sensor_roundtrip"))
    rt_load = load_text(d, "bench_sensor_roundtrip")
    fake, fake_lo, fake_hi = rt.spread("real_time", "BM_HandshakeRoundTripFakeSensor")
    for family, label in (("BM_HandshakeRoundTripQuvSn", "quv-sn in the simulated SAN"),
                          ("BM_HandshakeRoundTripFakeThreeThreads", "fake sensor on three threads")):
        t, lo, hi = rt.spread("real_time", family)
        cpu_us = rt.value("sensor_cpu_us", family)
        add("Handshake round trip, %s (median of 9, range; %s)" % (label, rt_load),
            fmt(t and t / 1e3, "us") + ranged(lo and lo / 1e3, hi and hi / 1e3) +
            ("; sensor CPU " + fmt(cpu_us, "us") if cpu_us is not None else ""),
            "fake sensor " + fmt(fake and fake / 1e3, "us") + ranged(fake_lo and fake_lo / 1e3, fake_hi and fake_hi / 1e3),
            ratio(t, fake), "x the one-thread fake sensor")

    # topology
    lookup_ref = tree.time_ns("BM_LookupReference")
    refresh = tree.time_ns("BM_RefreshOnePercent")
    paths = tree.value("paths", "BM_RefreshOnePercent")
    per_path = refresh / paths / 1e3 if refresh and paths else None
    add("topology refresh, 1%% of %s paths changed (walk, sweep, apply)" % fmt(paths),
        fmt(refresh and refresh / 1e6, "ms") + " (" + fmt(per_path, "us") + " a path)", "std::map lookup of every path " + fmt(lookup_ref and lookup_ref / 1e6, "ms"),
        ratio(refresh, lookup_ref), "x the map lookups")
    apply_ = tree.time_ns("BM_ApplyOnePercentDelta")
    add("  applying that delta alone", fmt(apply_ and apply_ / 1e6, "ms"),
        "std::map lookups " + fmt(lookup_ref and lookup_ref / 1e6, "ms"), ratio(apply_, lookup_ref), "x the map lookups")
    lookup = tree.time_ns("BM_LookupEveryPath")
    add("  every path looked up by identity text under the tree lock", fmt(lookup and lookup / 1e6, "ms"),
        "std::map lookups " + fmt(lookup_ref and lookup_ref / 1e6, "ms"), ratio(lookup, lookup_ref), "x the map lookups")

    quiet = dm.time_ns("BM_Refresh", "0")
    loud = dm.time_ns("BM_Refresh", "1")
    paths = dm.value("paths", "BM_Refresh", "0")
    split = [dm.value(k, "BM_Refresh", "0") for k in ("gather_s", "identify_s", "build_no_scsi_s")]
    detail = "" if None in split else " (HBA API %s, SCSI identification %s, build %s)" % tuple(
        fmt(v * 1e3, "ms") for v in split)
    add("data-manager refresh of the simulated SAN, %s unchanged paths, thread CPU" % fmt(paths),
        fmt(quiet and quiet / 1e6, "ms") + detail, "notice lines off", None, "")
    add("  the same with notice lines logged (to /dev/null)", fmt(loud and loud / 1e6, "ms"),
        "notice lines off " + fmt(quiet and quiet / 1e6, "ms"), ratio(loud, quiet), "x without them")
    for n in ("1000", "10000"):
        rate = dm.value("bytes_per_second", "BM_GetData", n)
        copy = dm.value("bytes_per_second", "BM_MemcpySameBytes", n)
        add("GetData answer of the data manager, %s paths with one record each" % n, fmt(rate and rate / 1e6, "MB/s"),
            "memcpy into units " + fmt(copy and copy / 1e6, "MB/s"), ratio(rate, copy), "of memcpy")

    # heap
    for luns in ("1", "100"):
        rec = data.value("heap_bytes_per_record", "BM_HeapBytesPerLatencyRecord", luns)
        nominal = data.value("nominal_bytes", "BM_HeapBytesPerLatencyRecord", luns)
        add("heap per latency record, %s LUN(s) per collection" % luns, fmt(rec, "B"), "nominal " + fmt(nominal, "B"),
            ratio(rec, nominal), "x nominal, goal <= 2")
    budget = 2048.0
    per_path = tree.value("tree_heap_per_path", "BM_HeapBytesPerPath")
    second = tree.value("heap_of_a_path", "BM_HeapBytesPerPath")
    add("heap of the whole tree per path", fmt(per_path, "B"), "budget 2048 B", ratio(per_path, budget),
        "of the budget (well under 1)")
    add("  heap a second path to a LUN adds", fmt(second, "B"), "budget 2048 B", ratio(second, budget),
        "of the budget")
    scope_rec = scope.value("bytes_per_record", "BM_HeapBytesPerRecord")
    add("heap per scope record (20-byte PLOGI image)", fmt(scope_rec, "B"), "-", None, "")

    # scope events
    mutex1 = scope.value("items_per_second", "BM_MutexCounter", "threads:1")
    mutex4 = scope.value("items_per_second", "BM_MutexCounter", "threads:4")
    for kind, family in (("counted", "BM_CallbackToRecordCounted"), ("appended", "BM_CallbackToRecordAppended")):
        for threads, ref in (("1", mutex1), ("4", mutex4)):
            rate = scope.value("items_per_second", family, "threads:" + threads)
            add("scope events to records, %s, %s thread(s)" % (kind, threads), fmt(rate and rate / 1e6, "M/s"),
                "mutex counter " + fmt(ref and ref / 1e6, "M/s"), ratio(rate, ref), "of a counter under one mutex")
    out.extend(host_rows(d))
    return out


def load_text(directory, program):
    """"load A to B": the load average when the program started and ended
    (bench/run-all.sh writes PROGRAM.load), "load n/a" without it."""
    try:
        with open(os.path.join(directory, program + ".load")) as f:
            values = f.read().split()
        return "load %s to %s" % (values[0], values[1])
    except (OSError, IndexError):
        return "load n/a"


def ranged(low, high):
    return " (%s-%s)" % (fmt(low), fmt(high)) if low is not None and high is not None else ""


def host_rows(d):
    """The rows of bench/host-cost.sh: idle wake-ups, sampling against
    iostat, the sensor's start-up on 16,000 paths."""
    out = []
    base = os.path.join(d, "host-cost")
    wakes = {}
    idle_load = "load n/a"
    try:
        with open(os.path.join(base, "idle.csv")) as f:
            loads = []
            for line in f:
                if line.startswith("# load"):
                    loads.append(line.split()[2])
                    continue
                parts = line.strip().split(",")
                if len(parts) == 5 and parts[1] == "all":
                    wakes[parts[0]] = float(parts[4])
            if len(loads) == 2:
                idle_load = "load %s to %s" % tuple(loads)
    except OSError:
        pass
    for daemon in ("quv-sn", "quv-sa", "quv-sca"):
        out.append(("idle %s, not programmed: voluntary wake-ups, all threads (%s)" % (daemon, idle_load),
                    fmt(wakes.get(daemon), "/s"), "-", "n/a", "goal <= 1 /s besides its periods"))
    try:
        with open(os.path.join(base, "sampling.csv")) as f:
            rows = [line.strip().split(",") for line in f][1:]
    except OSError:
        rows = []
    by_source = {r[0]: r for r in rows if len(r) == 9}
    for source, label in (("proc", "this machine's /proc/diskstats"), ("1000", "synthetic diskstats, 1,000 devices"),
                          ("16000", "synthetic diskstats, 16,000 devices")):
        r = by_source.get(source)
        sensor = float(r[2]) / float(r[4]) if r else None
        iostat = float(r[3]) / float(r[4]) if r else None
        devices = " (%s devices)" % r[1] if r and source == "proc" else ""
        load_ = "load %s to %s" % (r[7], r[8]) if r else "load n/a"
        out.append(("quv-sn CPU per sampling second, latency programmed, %s%s (%s)" % (label, devices, load_),
                    fmt(sensor and sensor * 1e3, "ms/s"), "iostat -x -p ALL 1 " + fmt(iostat and iostat * 1e3, "ms/s"),
                    fmt(ratio(sensor, iostat)), "of iostat, goal <= 0.25"))
    r = by_source.get("16000")
    out.append(("quv-sn start-up on 16,000 paths of the simulated SAN, to \"quv-sn is running\" (%s)" %
                ("load %s" % r[7] if r else "load n/a"),
                (fmt(float(r[5]), "s") + " CPU, " + fmt(float(r[6]), "s")) if r else "n/a", "-", "n/a", ""))
    return out


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: table.py DIR\n")
        return 2
    header = ("figure", "measured", "reference (same run)", "ratio", "reads as")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows(sys.argv[1]):
        print("| " + " | ".join(row) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
