#!/usr/bin/env python3
"""The application's host against the bare window in alternating pairs on the current X display, each start
measured over its first seconds (6 unless --window says otherwise): start to the first changed pixel on the
screen (the probe reads the whole screen every 2 ms from just before the start), start to the program's own
first-frame marker, libraries mapped at the first frame, CPU time, frames drawn (all, and in the window's last
third: with a window of 8 s or more the first page after the splash has settled there and nothing should change),
VmRSS, private memory (Private_Clean+Private_Dirty), Pss and VmHWM at the window's end, the same point of both
programs' runs, and what each window covers on the screen. Medians with min and max, and the load around the
pairs. Each start runs alone, so a pair's two Pss figures are read seconds apart: Pss splits a shared page among
whoever maps it then, and moves with the rest of the machine; the private pages do not count what is shared. With --signed-in the application starts signed in:
the stand-in server runs the demo clinic on loopback and the demo owner's session is in the application's store. Both report their first frame on stderr ("first frame at <ms> ms since the
epoch") when MIVORA_STARTUP_TIMING is set, and every frame ("frame at <ms> ...") when MIVORA_FRAME_LOG is set."""

import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

FIRST_FRAME = re.compile(rb"first frame at (\d+) ms since the epoch")
FRAME = re.compile(rb"mivora: frame at (\d+) ms since the epoch")
FIRST_PIXEL = re.compile(rb"first pixel ([\d.]+) ms")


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


def smaps_kib(pid):
    """The fields of /proc/<pid>/smaps_rollup in KiB, read at one moment."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    fields[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return fields


def cpu_seconds(pid):
    """User and system time of every thread of the process so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class DemoServer:
    """The stand-in server with the demo clinic in its own folder, on a loopback port it picks."""

    def __init__(self, program, folder):
        self.process = subprocess.Popen([program, "--data", folder, "--port", "0", "--host", "127.0.0.1", "--demo"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        self.base = None
        while self.base is None and time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            match = re.search(rb"listening on 127\.0\.0\.1:(\d+)", line)
            if match:
                self.base = f"http://127.0.0.1:{int(match.group(1))}/"
        if self.base is None:
            self.stop()
            raise RuntimeError(f"{program} did not start listening")
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def call(self, path, body, token=None, method="POST"):
        request = urllib.request.Request(self.base + "tarnWell/_api/" + path, data=json.dumps(body).encode(), method=method,
                                         headers={"Content-Type": "application/json"})
        if token:
            request.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.load(reply)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def sign_in(server, home, account):
    """Signs the demo owner in and writes the stores of a signed-in start into `home`: the token, the default
    theme, the tour done; the running version is recorded as seen, so no release note opens over the start."""
    contact, user, password = account
    token = server.call("entry/signIn", {"countryCode": "91", "regContact": contact, "loginUserName": user,
                                         "loginPassword": password})["data"]
    clinic = server.call("common/getOne", {"useModel": "BusinessInfo", "useWhere": {"status": 1}}, token)["data"]
    version = server.call("common/getSoftwareVersion", {})["data"]
    server.call("common/updateOne", {"useModel": "BusinessInfo", "useData": {"softVersion": version["softVersion"]},
                                     "useUpdateWhere": clinic["_id"]}, token, "PUT")
    documents = os.path.join(home, "Documents")
    with open(os.path.join(documents, "mivSuiteStore01.gs"), "w") as store:
        json.dump({"token": token}, store)
    with open(os.path.join(documents, "mivoStyleStore.gs"), "w") as store:
        json.dump({"isDarkMode": True, "isSecondLanguage": False, "showDesktopSideBar": True,
                   "isFirstLaunch": False}, store)


def run_once(program, home, window, probe):
    """One start measured over its first `window` seconds: ms to the first changed pixel on the screen (read by
    the probe every 2 ms from just before the start) and to the program's own first-frame marker, libraries
    mapped at the first frame, and at the window's end CPU seconds, frames drawn (all, and in its last third),
    VmRSS, private memory, private dirty memory, Pss and VmHWM in KiB and what the window covers on the screen."""
    environment = dict(os.environ, HOME=home, MIVORA_STARTUP_TIMING="1", MIVORA_FRAME_LOG="1",
                       XDG_CONFIG_HOME=home + "/.config")
    environment.pop("XDG_DOCUMENTS_DIR", None)
    start = time.monotonic()
    process = subprocess.Popen([probe, "--every-ms", "2", program], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    first = threading.Event()
    state = {"first_ms": None, "pixel_ms": None, "frames": []}
    started = process.stdout.readline().split()
    if len(started) < 4 or started[0] != b"pid":
        process.kill()
        raise RuntimeError(f"the probe did not start {program}")
    pid = int(started[1])
    start_ms = int(started[3]) / 1e6

    def read_markers():
        for line in process.stderr:
            match = FIRST_FRAME.search(line)
            if match and state["first_ms"] is None:
                state["first_ms"] = int(match.group(1)) - start_ms
                state["mapped"] = libraries(pid)
                first.set()
            match = FRAME.search(line)
            if match:
                state["frames"].append(int(match.group(1)) - start_ms)
        first.set()

    reader = threading.Thread(target=read_markers, daemon=True)
    reader.start()
    try:
        pixel = process.stdout.readline()
        match = FIRST_PIXEL.search(pixel)
        if not match:
            raise RuntimeError(f"{program}: no pixel changed ({pixel.decode().strip()})")
        state["pixel_ms"] = float(match.group(1))
        first.wait(60)
        if state["first_ms"] is None:
            raise RuntimeError(f"{program} reported no first frame")
        time.sleep(max(0.0, start + window - time.monotonic()))
        rollup = smaps_kib(pid)
        figures = {
            "pixel_ms": state["pixel_ms"],
            "first_ms": state["first_ms"],
            "mapped": state["mapped"],
            "cpu_s": cpu_seconds(pid),
            "frames": len(state["frames"]),
            "late_frames": sum(1 for at in list(state["frames"]) if at >= window * 1000 * 2 / 3),
            "rss": status_kib(pid, "VmRSS"),
            "pss": rollup.get("Pss", 0),
            "private": rollup.get("Private_Clean", 0) + rollup.get("Private_Dirty", 0),
            "private_dirty": rollup.get("Private_Dirty", 0),
            "hwm": status_kib(pid, "VmHWM"),
        }
        process.stdin.write(b"extent\n")
        process.stdin.flush()
        figures["extent"] = process.stdout.readline().decode().split()[-1]
        return figures
    finally:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            process.kill()
            process.wait()
        reader.join(5)


def spread(values, unit="", digits=0):
    """median (min-max) of the values."""
    ordered = sorted(values)
    return (f"{statistics.median(ordered):.{digits}f}{unit} "
            f"({ordered[0]:.{digits}f}-{ordered[-1]:.{digits}f}{unit})")


def ratio_line(what, app, bare, unit="", digits=0, scale=1.0):
    """The two medians with their ranges, the ratio of the medians and the range of the pairs' ratios."""
    app = [value * scale for value in app]
    bare = [value * scale for value in bare]
    ratios = sorted(a / b for a, b in zip(app, bare) if b > 0)
    line = f"{what}: app {spread(app, unit, digits)}, bare {spread(bare, unit, digits)}"
    if ratios and statistics.median(bare) > 0:
        line += (f", ratio {statistics.median(app) / statistics.median(bare):.2f}x "
                 f"(pairs {ratios[0]:.2f}-{ratios[-1]:.2f}x, {len(ratios)} pairs)")
    return line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--probe", required=True, help="the first-pixel probe (bench/first_pixel.cpp)")
    parser.add_argument("--pairs", type=int, default=12)
    parser.add_argument("--window", type=float, default=6.0)
    parser.add_argument("--list", action="store_true", help="name the libraries only the application maps")
    parser.add_argument("--signed-in", metavar="SERVER",
                        help="start the application signed in: this stand-in server runs the demo clinic on "
                             "loopback, the demo owner signs in and the application starts on its dashboard")
    parser.add_argument("--account", nargs=3, metavar=("CONTACT", "USER", "PASSWORD"),
                        default=("9876543210", "9876543200", "demo@123"), help="the demo account (build settings)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="mivora-bench-") as folder:
        homes = {"app": os.path.join(folder, "app"), "bare": os.path.join(folder, "bare")}
        for home in homes.values():
            os.makedirs(os.path.join(home, "Documents"))
        server = None
        if args.signed_in:
            server = DemoServer(args.signed_in, os.path.join(folder, "server"))
            os.environ["MIVORA_API_BASE"] = server.base
            os.environ["MIVORA_MEDIA_BASE"] = server.base
            try:
                sign_in(server, homes["app"], args.account)
            except Exception:
                server.stop()
                raise
        programs = {"app": args.app, "bare": args.bare}
        runs = {"app": [], "bare": []}
        try:
            # One start of each first: the stores are made and the files are in the page cache.
            for name in ("app", "bare"):
                run_once(programs[name], homes[name], 1.0, args.probe)
            load_before = os.getloadavg()
            for pair in range(args.pairs):
                order = ("app", "bare") if pair % 2 == 0 else ("bare", "app")
                for name in order:
                    runs[name].append(run_once(programs[name], homes[name], args.window, args.probe))
            load_after = os.getloadavg()
        finally:
            if server:
                server.stop()

        def column(name, key):
            return [run[key] for run in runs[name]]

        def line(what, key, unit="", digits=0, scale=1.0):
            print(ratio_line(what, column("app", key), column("bare", key), unit, digits, scale))

        if args.signed_in:
            print("the application starts signed in (the demo clinic on the stand-in server)")
        print(f"load average (1, 5, 15 min) on {os.cpu_count()} cores: before "
              f"{' '.join(f'{value:.1f}' for value in load_before)}, after "
              f"{' '.join(f'{value:.1f}' for value in load_after)}")
        extents = {name: sorted(set(column(name, "extent"))) for name in runs}
        print(f"window on the screen: app {', '.join(extents['app'])}, bare {', '.join(extents['bare'])}"
              + ("" if extents["app"] == extents["bare"] else " (NOT THE SAME SIZE)"))
        line("start to the first changed pixel", "pixel_ms", " ms")
        line("start to the first frame marker", "first_ms", " ms")
        mapped = {name: runs[name][-1]["mapped"] for name in runs}
        only_app = sorted(os.path.basename(path) for path in mapped["app"] - mapped["bare"])
        print(f"libraries mapped at the first frame: app {len(mapped['app'])}, bare {len(mapped['bare'])}, "
              f"app only {len(only_app)}")
        if args.list:
            for name in only_app:
                print(f"  {name}")
        window = f"{args.window:g} s"
        line(f"CPU over the first {window}", "cpu_s", " s", 2)
        line(f"frames over the first {window}", "frames")
        print(f"frames in the last third of the first {window} (the first page settles by about 5 s): "
              f"app {spread(column('app', 'late_frames'))}, bare {spread(column('bare', 'late_frames'))}")
        line(f"resident memory (VmRSS) at {window}", "rss", " MiB", 0, 1 / 1024)
        line(f"private memory (Private_Clean+Private_Dirty) at {window}", "private", " MiB", 0, 1 / 1024)
        line(f"private dirty memory (Private_Dirty) at {window}", "private_dirty", " MiB", 0, 1 / 1024)
        line(f"proportional memory (Pss) at {window}, each read in its own start (moves with what else maps the "
             f"same files then)", "pss", " MiB", 0, 1 / 1024)
        line(f"peak memory (VmHWM) by {window}", "hwm", " MiB", 0, 1 / 1024)
    return 0


if __name__ == "__main__":
    sys.exit(main())
