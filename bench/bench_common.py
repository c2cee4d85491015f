"""Shared by the Python reference scripts of the benchmarks."""
import configparser
import os
import sys
import time


def status_kb(field):
    """A field of /proc/self/status in kilobytes (VmHWM: peak resident size, VmRSS: current)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def servers(path):
    """The settings of the local test servers from their servers.ini."""
    parser = configparser.ConfigParser()
    parser.read(path)
    return parser["General"]


def arguments(usage):
    """The arguments SERVERS_INI ADDRESS FOLDER [tls] of a reference script: the servers' settings, the
    address, the folder (absolute) and whether TLS is asked for."""
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "tls"):
        sys.exit("usage: " + usage)
    return servers(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3]), len(sys.argv) == 5


def handle_until_failure(items, handle, name):
    """Calls handle on each item in order and stops at the first failure, as the processor's passes
    do; returns (handled, failed)."""
    handled = 0
    for item in items:
        try:
            handle(item)
        except Exception as error:
            print("%s: %s: %s" % (name, item, error), file=sys.stderr)
            return handled, 1
        handled += 1
    return handled, 0


def timed_pass(run):
    """Runs run(), which returns (handled, failed), and prints the figures line of the benchmarks:
    "<ms> <peak KB> <resident KB before the pass> <handled> <failed>". Returns the exit code."""
    baseline = status_kb("VmRSS")
    start = time.perf_counter()
    handled, failed = run()
    ms = (time.perf_counter() - start) * 1000
    print("%.1f %d %d %d %d" % (ms, status_kb("VmHWM"), baseline, handled, failed))
    return 1 if failed else 0
