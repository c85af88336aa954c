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

    # GetData drain
    drain = sa.value("items_per_second", "BM_QuvSaGetDataDrain")
    minimal = sa.value("items_per_second", "BM_MinimalSubAgent")
    own = sa.value("items_per_second", "BM_SnmpdOwnObject")
    add("GetData drain through snmpd + AgentX, 1200-byte units (median of 5)", fmt(drain, "units/s"),
        "minimal sub-agent " + fmt(minimal, "/s"), ratio(drain, minimal), "of the minimal AgentX sub-agent")
    add("  snmpd answering its own object (for scale)", fmt(own, "/s"), "minimal sub-agent " + fmt(minimal, "/s"),
        ratio(own, minimal), "of the minimal AgentX sub-agent")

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
