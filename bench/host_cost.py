#!/usr/bin/env python3
"""Helpers of bench/host-cost.sh: what a daemon costs its host.

  host_cost.py switches SECONDS NAME=PID...   voluntary context switches of
      every thread of each process over SECONDS: one CSV line a thread
      (daemon,thread,tid,switches,per_second), then a line per daemon
      (daemon,all,-,switches,per_second)
  host_cost.py cpu SECONDS PID [CSV]         CPU seconds (all threads) the
      process uses over SECONDS; with CSV, each thread's share written there
      (thread,tid,cpu_ms,us_per_second)
  host_cost.py iostat SECONDS [DISKSTATS]    runs `iostat -x -p ALL 1` for
      SECONDS samples and prints its CPU seconds (from its rusage); with
      DISKSTATS, in a mount namespace of its own where that file is bind
      mounted over /proc/diskstats (iostat reads that path alone)
  host_cost.py diskstats FILE TARGETS LUNS PORTS SECONDS
      writes a diskstats file with a line for every device of the simulated
      SAN (t<T>l<L>p<P>, as quv-generate-san names them) and advances its
      counters every second, in place (the bind mount keeps the inode), for
      SECONDS
"""
import os
import resource
import subprocess
import sys
import time


def thread_switches(pid):
    """{tid: (name, voluntary switches)} of a process."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open("%s/%s/status" % (base, tid)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            out[int(tid)] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]))
        except (OSError, KeyError, ValueError):
            pass  # a thread that ended meanwhile
    return out


def switches(seconds, named):
    before = {name: thread_switches(pid) for name, pid in named}
    time.sleep(seconds)
    after = {name: thread_switches(pid) for name, pid in named}
    print("daemon,thread,tid,switches,per_second")
    for name, _ in named:
        total = 0
        for tid, (thread, count) in sorted(after[name].items()):
            delta = count - before[name].get(tid, (thread, 0))[1]
            total += delta
            print("%s,%s,%d,%d,%.2f" % (name, thread, tid, delta, delta / seconds))
        print("%s,all,-,%d,%.2f" % (name, total, total / seconds))


def cpu_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu(pid):
    """{tid: (name, CPU nanoseconds)} of the process's live threads."""
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                threads[int(tid)] = (f.read().strip(), ns)
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return threads


def cpu(seconds, pid, threads_csv=None):
    """Prints the CPU seconds the process's threads take over the window, to
    the nanosecond (their schedstat: /proc/PID/stat counts in clock ticks of
    10 ms, too coarse for a sensor that takes a few milliseconds over the
    whole window); with threads_csv, writes each thread's share there."""
    before = thread_cpu(pid)
    time.sleep(seconds)
    after = thread_cpu(pid)
    spent = {tid: (name, ns - before.get(tid, (name, 0))[1]) for tid, (name, ns) in after.items()}
    if threads_csv:
        with open(threads_csv, "w") as f:
            f.write("thread,tid,cpu_ms,us_per_second\n")
            for tid, (name, ns) in sorted(spent.items()):
                f.write("%s,%d,%.3f,%.1f\n" % (name, tid, ns / 1e6, ns / 1e3 / seconds))
    print("%.6f" % (sum(ns for _, ns in spent.values()) / 1e9))


def iostat(seconds, diskstats=None):
    command = ["iostat", "-x", "-p", "ALL", "1", str(seconds)]
    if diskstats:
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /proc/diskstats && exec "$@"', diskstats] + command
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    print("%.3f" % (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime))


def diskstats(path, targets, luns, ports, seconds):
    names = ["t%dl%dp%d" % (t, l, p) for t in range(targets) for l in range(luns) for p in range(ports)]
    end = time.monotonic() + seconds
    tick = 0
    with open(path, "w") as f:
        while True:
            # Every device does a little I/O every second: reads, sectors,
            # time, writes, sectors, time, in flight, busy, weighted.
            n = tick * 10
            lines = ["%4d %7d %s %d 0 %d %d %d 0 %d %d 0 %d %d\n" % (
                8, i, name, n, 8 * n, 3 * n, n, 8 * n, 4 * n, 5 * n, 7 * n) for i, name in enumerate(names)]
            f.seek(0)
            f.write("".join(lines))
            f.truncate()
            f.flush()
            tick += 1
            if time.monotonic() >= end:
                break
            time.sleep(1)


def main(argv):
    what = argv[1]
    if what == "switches":
        switches(float(argv[2]), [(a.split("=")[0], int(a.split("=")[1])) for a in argv[3:]])
    elif what == "cpu":
        cpu(float(argv[2]), int(argv[3]), argv[4] if len(argv) > 4 else None)
    elif what == "iostat":
        iostat(int(argv[2]), argv[3] if len(argv) > 3 else None)
    elif what == "diskstats":
        diskstats(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), float(argv[6]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
