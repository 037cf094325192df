#!/usr/bin/env python3
"""Start to first frame, libraries mapped at the first frame and peak memory of the application's host against
the bare window, run in alternating pairs on the current X display. Both report their first frame on stderr
("first frame at <ms> ms since the epoch") when MIVORA_STARTUP_TIMING is set."""

import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_FRAME = re.compile(rb"first frame at (\d+) ms since the epoch")


def libraries(pid):
    found = set()
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            path = line.split()[-1] if len(line.split()) >= 6 else ""
            if ".so" in os.path.basename(path):
                found.add(path)
    return found


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def run_once(program, home, settle):
    """(ms to the first frame, libraries mapped then, VmHWM in KiB after `settle` seconds)."""
    environment = dict(os.environ, HOME=home, MIVORA_STARTUP_TIMING="1", XDG_CONFIG_HOME=home + "/.config")
    environment.pop("XDG_DOCUMENTS_DIR", None)
    start_ns = time.time_ns()
    process = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
    try:
        first_ms = None
        mapped = set()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = process.stderr.readline()
            if not line:
                break
            match = FIRST_FRAME.search(line)
            if match:
                first_ms = int(match.group(1)) - start_ns / 1e6
                mapped = libraries(process.pid)
                break
        if first_ms is None:
            raise RuntimeError(f"{program} reported no first frame")
        time.sleep(settle)
        peak = status_kib(process.pid, "VmHWM")
        return first_ms, mapped, peak
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--settle", type=float, default=1.5)
    parser.add_argument("--list", action="store_true", help="name the libraries only the application maps")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="mivora-bench-") as folder:
        homes = {"app": os.path.join(folder, "app"), "bare": os.path.join(folder, "bare")}
        for home in homes.values():
            os.makedirs(os.path.join(home, "Documents"))
        programs = {"app": args.app, "bare": args.bare}
        # One start of each first: the stores are made and the files are in the page cache.
        for name in ("app", "bare"):
            run_once(programs[name], homes[name], 0)
        times = {"app": [], "bare": []}
        peaks = {"app": [], "bare": []}
        mapped = {}
        for pair in range(args.pairs):
            order = ("app", "bare") if pair % 2 == 0 else ("bare", "app")
            for name in order:
                ms, libs, peak = run_once(programs[name], homes[name], args.settle)
                times[name].append(ms)
                peaks[name].append(peak)
                mapped[name] = libs
        ratios = sorted(a / b for a, b in zip(times["app"], times["bare"]))
        app_ms = statistics.median(times["app"])
        bare_ms = statistics.median(times["bare"])
        print(f"start to first frame: app {app_ms:.0f} ms, bare {bare_ms:.0f} ms, "
              f"ratio {app_ms / bare_ms:.2f}x (pairs {ratios[0]:.2f}-{ratios[-1]:.2f}x, {args.pairs} pairs)")
        only_app = sorted(os.path.basename(path) for path in mapped["app"] - mapped["bare"])
        print(f"libraries mapped at the first frame: app {len(mapped['app'])}, bare {len(mapped['bare'])}, "
              f"app only {len(only_app)}")
        if args.list:
            for name in only_app:
                print(f"  {name}")
        app_peak = statistics.median(peaks["app"])
        bare_peak = statistics.median(peaks["bare"])
        print(f"peak memory (VmHWM): app {app_peak / 1024:.0f} MiB, bare {bare_peak / 1024:.0f} MiB, "
              f"ratio {app_peak / bare_peak:.2f}x")
        print(f"bare peak KiB: {bare_peak:.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
