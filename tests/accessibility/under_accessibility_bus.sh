#!/usr/bin/env bash
# Runs a test program in a real X window (Xvfb) with a session bus of its own and the accessibility bus of
# at-spi2-core, the bridge switched on as a screen reader would have it. Without Xvfb, a session bus or the
# accessibility bus launcher it reports the test skipped (77), never passed. Arguments after the program go to it
# (test functions to run).
set -u
program="$1"
shift
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [[ -x "$candidate" ]] && launcher="$candidate" && break
done
if ! command -v xvfb-run >/dev/null || ! command -v dbus-run-session >/dev/null || ! command -v dbus-send >/dev/null \
    || [[ -z "$launcher" ]]; then
    echo "skipped: needs xvfb-run, dbus-run-session, dbus-send and at-spi2-core's bus launcher"
    exit 77
fi
export ACCESSIBILITY_LAUNCHER="$launcher" PROGRAM="$program"
exec xvfb-run -a -s "-screen 0 1366x768x24 -noreset" dbus-run-session -- bash -c '
    "$ACCESSIBILITY_LAUNCHER" --launch-immediately --a11y=1 &
    launcher_pid=$!
    for _ in $(seq 1 100); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1 && break
        sleep 0.1
    done
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$PROGRAM" "$@"
    status=$?
    kill "$launcher_pid" 2>/dev/null
    wait "$launcher_pid" 2>/dev/null
    exit "$status"' bash "$@"
