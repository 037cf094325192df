#!/usr/bin/env bash
# Smoke test of the Windows program under Wine on Xvfb: the stand-in clinic server runs on Linux, the program
# starts from a copy of the package folder in a folder of its own (with spaces in its path), signs in with the
# demo account by the keyboard, and reaches the dashboard; a screenshot of the window is checked by its pixels.
# Then the window is closed as its close button does (WM_CLOSE), with the dashboard's request still held back by the
# server: the program must end within 2 s, with 0 and no crash dialog. Then it is started again, signed in, and its
# close button pressed during the start (early, as the start-up requests come in, and as the dashboard is built):
# the program must end within 1.5 s of the press (at once when a busy start took the close later).
#   smoke-windows-app.sh <package folder> <clinic_server>
# Exits 77 ("skipped: ...") when Wine, Xvfb, xdotool or the inputs are missing. Screenshots of each step and the
# program's output are kept in SMOKE_ARTIFACTS (default: a temporary folder, removed on success).
set -euo pipefail
package="${1:?package folder}"
server="${2:?clinic_server}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
screen="-screen 0 1600x900x24"

skip() { echo "skipped: $1"; exit 77; }
[ -f "$package/mivora_suite.exe" ] || skip "no package at $package (bash scripts/build-windows.sh makes it)"
package="$(cd "$package" && pwd)"
[ -x "$server" ] || skip "no clinic_server at $server"
for tool in wine wineserver xdotool xwd convert python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || skip "no DISPLAY and no xvfb-run"
  exec xvfb-run -a -s "$screen" bash "${BASH_SOURCE[0]}" "$@"
fi

began=$SECONDS
work="$(mktemp -d)"
artifacts="${SMOKE_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"
server_pid=""
program_pid=""
passed=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  # After the Wine server has gone: it is found through its prefix, and a persistent one left running would
  # hold this script's output open.
  rm -rf "$work/prefix" "$work/Program Files" "$work/server"
  [ -z "$passed" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $1 (after $((SECONDS - began)) s); screenshots and logs in $artifacts" >&2
  tail -20 "$artifacts/program.log" >&2 || true
  trap - EXIT ERR
  cleanup
  exit 1
}
# A step that fails on its own says which one it was.
trap 'fail "line $LINENO failed: $BASH_COMMAND"' ERR

# The stand-in server with its demo clinic, on a free loopback port (with its test controls, to hold a reply back).
mkdir -p "$work/server"
"$server" --demo --test-controls --data "$work/server" --host 127.0.0.1 --port 0 >"$artifacts/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 300); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$artifacts/server.log")"
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "clinic_server did not start"
  sleep 0.2
done
[ -n "$port" ] || fail "clinic_server is not listening"

# The package, copied to a folder of its own; the program runs from another current folder.
install_dir="$work/Program Files/Mivora Suite"
mkdir -p "$install_dir"
cp -r "$package/." "$install_dir/"

# A home of its own too: Wine links the Windows documents folder to $HOME/Documents, where the program keeps
# its sign-in.
export HOME="$work/home"
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME" "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# Wine draws OpenGL in a child window offscreen and never shows it, so the view uses Qt's software scene graph.
# Wine does not pass QT_* variables on from Linux: they go into the prefix's environment.
wine reg add 'HKCU\Environment' /v QT_QUICK_BACKEND /d software /f >/dev/null 2>&1
echo "wine prefix ready after $((SECONDS - began)) s"

export MIVORA_API_BASE="http://127.0.0.1:$port/" MIVORA_MEDIA_BASE="http://127.0.0.1:$port/"
# Seconds since a moment (date +%s%N; default the program's start), to a tenth.
since_start() {
  local tenths=$((($(date +%s%N) - ${1:-$started}) / 100000000))
  echo "$((tenths / 10)).$((tenths % 10))"
}
# Starts the program from its folder, its output into $1, and waits for its window (what failed names $2): sets
# program_pid, window, and shown (date +%s%N).
start_program() {
  (cd "$work" && exec wine "$install_dir/mivora_suite.exe") >"$1" 2>&1 &
  program_pid=$!
  window=""
  for _ in $(seq 1 2400); do
    window="$(xdotool search --onlyvisible --name '^MIVORA$' 2>/dev/null | sed -n 1p || true)"
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed$2"
    sleep 0.05
  done
  [ -n "$window" ] || fail "no MIVORA window$2"
  shown="$(date +%s%N)"
}

started="$(date +%s%N)"
start_program "$artifacts/program.log" ""
echo "window shown after $((SECONDS - began)) s ($(since_start) s after the program started)"

step=0
# A capture can fail for a moment while the window changes; the program's end or a lasting failure is reported.
shot() {
  step=$((step + 1))
  last_shot="$artifacts/$step-$1.png"
  local tries=0
  until xwd -silent -id "$window" 2>>"$artifacts/capture.log" | convert xwd:- "$last_shot" 2>>"$artifacts/capture.log"; do
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    tries=$((tries + 1))
    [ $tries -lt 5 ] || fail "the window could not be captured ($(tail -1 "$artifacts/capture.log"))"
    sleep 1
  done
}
# The share of the window's pixels (or a region's: x0 y0 x1 y1) near a colour (RGB hex), as a percentage.
share() {
  python3 "$here/scripts/pixel_share.py" "$@"
}
# The commonest colour (RGB hex) in a region of an image: x0 y0 x1 y1.
dominant() {
  # awk reads the whole list: a reader that stops after one line can end sort with SIGPIPE, which pipefail
  # turns into a failure when a picture has many colours.
  convert "$1" -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage -format %c histogram:info:- |
    sort -rn | awk 'NR == 1' | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}
# xdotool can fail to reach a busy display; what it failed to send is sent again.
keys() {
  local tries=0
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  until xdotool key --delay 120 "$@" 2>>"$artifacts/xdotool.log"; do
    tries=$((tries + 1))
    [ $tries -lt 3 ] || fail "keys $* could not be sent ($(tail -1 "$artifacts/xdotool.log"))"
    sleep 1
  done
}
type_text() {
  local tries=0
  until xdotool type --delay 60 "$1" 2>>"$artifacts/xdotool.log"; do
    tries=$((tries + 1))
    [ $tries -lt 3 ] || fail "a text could not be typed ($(tail -1 "$artifacts/xdotool.log"))"
    sleep 1
  done
}

# Sends the stand-in server's test control the JSON $1 and prints what it answers.
server_control() {
  python3 - "$port" "$1" <<'CONTROL'
import json, sys, urllib.request
request = urllib.request.Request("http://127.0.0.1:%s/tarnWell/_test/control" % sys.argv[1], sys.argv[2].encode(),
                                 {"Content-Type": "application/json"})
print(json.dumps(json.loads(urllib.request.urlopen(request, timeout=10).read())["data"]))
CONTROL
}

# The demo account of the build (README): clinic contact, user and password.
demo_contact="${MIVORA_DEMO_CONTACT:-9876543210}"
demo_user="${MIVORA_DEMO_USER:-9876543200}"
demo_password="${MIVORA_DEMO_PASSWORD:-demo@123}"

# waits until `check` (a command) succeeds, taking a screenshot named `name` each time; fails after `seconds`.
await_screen() {
  local name="$1" seconds="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  while :; do
    shot "$name"
    "$@" "$last_shot" && return 0
    [ $SECONDS -lt $deadline ] || fail "no $name screen"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    sleep 1
  done
}

# Drawn: the engine's view is not one flat colour (an empty or black child window is).
drawn() {
  local black white
  black="$(share "$1" 000000)"
  white="$(share "$1" ffffff)"
  python3 -c "import sys; sys.exit(0 if float('$black') < 90 and float('$white') < 97 else 1)"
}
await_screen first-page 120 drawn
echo "first page drawn $(since_start) s after the program started"

# The walkthrough: "Next" has the keyboard once it has slid in (the splash shows 3 s, the slide takes 1 s; keys
# sent before, or while the window is still being activated, are lost); Enter turns its pages, and on the last
# page "Get Started" takes the keyboard itself.
sleep 7
keys Return
sleep 1
keys Return
sleep 1
keys Return
sleep 3
shot login
# The sign-in page's background: the colour most of it has.
page="$(dominant "$last_shot" 0 0 10000 10000)"
# The sign-in page starts in the clinic contact; Enter in the password signs in.
type_text "$demo_contact"
keys Tab
type_text "$demo_user"
keys Tab
type_text "$demo_password"
# The dashboard's figures are held back by the server for a minute: the close comes with their request in flight.
server_control '{"action": "delay", "operation": "custom/dashboardData", "ms": 60000, "times": 10}' >/dev/null ||
  fail "the server did not take the delay"
keys Return

# The dashboard, in either theme: an app bar of one colour across the top of the view (below the title bar and the
# banner band) and a navigation drawer of another colour down its left side, where the sign-in page has its
# background. The first-launch tour may already dim the page: its veil takes the bar near the sign-in page's colour,
# but not the drawer.
dashboard() {
  local bar drawer
  bar="$(dominant "$1" 850 78 1080 116)"
  drawer="$(dominant "$1" 10 140 200 640)"
  [ -n "$bar" ] && [ -n "$drawer" ] || return 1
  python3 - "$(share "$1" "$bar" 850 78 1080 116)" "$(share "$1" "$drawer" 10 140 200 640)" \
    "$(share "$1" "$page" 10 140 200 640)" "$(share "$1" "$drawer" 850 78 1080 116)" <<'CHECK'
import sys
bar, drawer, page_in_drawer, drawer_in_bar = (float(v) for v in sys.argv[1:])
sys.exit(0 if bar > 70 and drawer > 50 and page_in_drawer < 20 and drawer_in_bar < 20 else 1)
CHECK
}
signed_in="$(date +%s%N)"
await_screen dashboard 90 dashboard
echo "dashboard reached after $((SECONDS - began)) s ($(since_start "$signed_in") s after Enter in the password)"

# Closed as by its close button: Wine's taskkill without /f posts WM_CLOSE to the program's windows. The program
# ends by itself with 0 within 2 s of the request, whatever is still in flight; a crash shows Wine's "Program
# Error" dialog (or its report in the output) instead.
wine taskkill /im mivora_suite.exe >>"$artifacts/close.log" 2>&1 || fail "the close request could not be sent"
close_sent="$(date +%s%N)"
ended=""
for _ in $(seq 1 600); do
  if ! kill -0 "$program_pid" 2>/dev/null; then
    ended=1
    break
  fi
  if xdotool search --onlyvisible --name 'Program Error|serious problem' >/dev/null 2>&1; then
    # The dialog is a window of its own and the program's may be gone: the whole screen is kept.
    xwd -silent -root 2>/dev/null | convert xwd:- "$artifacts/crash-dialog.png" 2>/dev/null || true
    fail "a crash dialog showed at the close"
  fi
  sleep 0.05
done
[ -n "$ended" ] || { shot not-closed; fail "the program did not end within 30 s of the close"; }
close_took="$(since_start "$close_sent")"
echo "the program ended $close_took s after the close request"
python3 -c "import sys; sys.exit(0 if float('$close_took') <= 2.0 else 1)" ||
  fail "the program ended $close_took s after the close request (at most 2 s)"
code=0
wait "$program_pid" || code=$?
program_pid=""
grep -q "Unhandled exception\|Unhandled page fault\|serious problem" "$artifacts/program.log" && fail "the program crashed at the close"
[ "$code" -eq 0 ] || fail "the program ended with $code after the close"
echo "closed by WM_CLOSE: exit code 0, no crash"

# Closed during the start: started again, signed in, the program goes from its splash to the dashboard, whose
# start-up requests go out and whose replies arrive while its pages are built (the figures still held back). Its
# close button is pressed within 1.5 s of the window showing, as the start-up requests come in, and 2.3 s after the
# window showed (about when the dashboard is being built after the splash): each time the program ends with 0 within
# 1.5 s of the press, or at once when it could take the close only later.
#   SMOKE_CLOSE_TRIES  starts (default 3: one of each); SMOKE_CLOSE_AT the moments of the tries in turn, each
#     "early", "requests" or a number of seconds after the window showed (default "early requests 2.3");
#   SMOKE_CLOSE_REPORT_ONLY  set: the times are told, not checked (to time a program that misses them);
#   SMOKE_CLOSE_SHOT  set: a picture of the screen 0.15 s after each press is kept
close_tries="${SMOKE_CLOSE_TRIES:-3}"
read -r -a close_at <<<"${SMOKE_CLOSE_AT:-early requests 2.3}"
for try in $(seq 1 "$close_tries"); do
  when="${close_at[$(((try - 1) % ${#close_at[@]}))]}"
  server_control '{"action": "requestLog", "clear": true}' >/dev/null
  start_program "$artifacts/program-$try.log" " (start $try)"
  if [ "$when" = early ]; then
    sleep 1
  elif [ "$when" = requests ]; then
    for _ in $(seq 1 300); do
      [ "$(server_control '{"action": "requestLog"}')" != "[]" ] && break
      sleep 0.1
    done
  else
    sleep "$(python3 -c "import time; print(max(0, $when - (time.time_ns() - $shown) / 1e9))")"
  fi
  pressed_after="$(since_start "$shown")"
  python3 "$here/scripts/close_watch.py" "$window" "$program_pid" >"$work/close-watch" &
  watcher=$!
  if [ -n "${SMOKE_CLOSE_SHOT:-}" ]; then
    for _ in $(seq 1 100); do
      [ -s "$work/close-watch" ] && break
      sleep 0.01
    done
    sleep 0.15
    xwd -silent -root 2>/dev/null | convert xwd:- "$artifacts/closed-$try.png" 2>/dev/null || true
  fi
  wait "$watcher"
  read -r _ gone _ ended < <(tail -1 "$work/close-watch")
  [ "$ended" != - ] || { shot not-closed; fail "the program did not end within 30 s of the close (start $try)"; }
  code=0
  wait "$program_pid" || code=$?
  program_pid=""
  echo "start $try: closed $pressed_after s after the window showed ($when); window gone after $gone ms, program ended after $ended ms, exit $code"
  grep -q "Unhandled exception\|Unhandled page fault\|serious problem" "$artifacts/program-$try.log" &&
    fail "the program crashed at the close (start $try)"
  [ "$code" -eq 0 ] || fail "the program ended with $code after the close (start $try)"
  [ -z "${SMOKE_CLOSE_REPORT_ONLY:-}" ] || continue
  # The window goes once the program takes the close (a little late while the dashboard's frame is built), and the
  # program ends within 1.5 s of the press, or at once (0.5 s) when it took the close later than that.
  [ "$gone" != - ] || fail "the window stayed after the close was pressed (start $try)"
  [ "$ended" -le 1500 ] || [ "$ended" -le $((gone + 500)) ] ||
    fail "the program ended $ended ms after the close was pressed, its window gone after $gone ms (start $try)"
done
passed=1
