#!/usr/bin/env bash
# The Win32 desktop backend under Wine on a virtual X display: the demo dialog opens as an
# owned window over its host's window, takes clicks, a drag and typing from xdotool,
# fires its commit timer on the real clock, opens the system's colour dialog, message box and
# open and save dialogs (the open one with its preview beside the list), and shows itself on
# the screen. Screenshots of each go into OUTPUT_FOLDER.
# Usage: with_virtual_display.sh desktop_win32_test.sh WINE UI_DEMO_EXE OUTPUT_FOLDER
# (WINEPREFIX names the prefix; Wine draws the windows' frames itself, as there is no window
# manager on the display.)
set -euo pipefail
wine=$1
demo=$2
out=$3
rm -rf "$out" && mkdir -p "$out/files"
log=$out/desktop-log.txt
fail() { echo "FAILED: $*"; import -window root "$out/failed.png" 2>/dev/null || true; cat "$log"; exit 1; }
# A Wine server that the tests before started without a display would serve this one too.
wineserver=$(dirname "$wine")/wineserver
"$wineserver" -w || true
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
"$wineserver" -w || true

# Two settings files for the open dialog to list and preview.
printf 'x' >"$out/files/clouds.q9r"
printf 'x' >"$out/files/stars.q9r"
(cd "$out/files" && exec "$wine" "$demo") >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 120 xdotool search --sync --onlyvisible --name "^Toolkit demo$" | head -1) || fail "no dialog window"
host=$(xdotool search --onlyvisible --name "^Toolkit host$" | head -1) || fail "no host window"
sleep 1
# The dialog is the host window's own.
owner=$(xprop -id "$window" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
[ "$((owner))" = "$((host))" ] || fail "the dialog's owner is '$owner', not the host's window $host"

# The client area's place inside the frame that Wine draws: the frame is as wide at the left
# as at the right, and the caption sits above the client area of 420 x 240.
# The geometry once it holds still (Wine puts its frame around the window after mapping it).
geometry=
for _ in $(seq 20); do
  now=$(xdotool getwindowgeometry --shell "$window")
  [ "$now" = "$geometry" ] && break
  geometry=$now; sleep 0.5
done
eval "$geometry"
border=$(( (WIDTH - 420) / 2 ))
left=$(( X + border )); top=$(( Y + HEIGHT - 240 - border ))
at() { xdotool mousemove $(( left + $1 )) $(( top + $2 )); }
box() { timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
# Wine takes a moment to remove a closed box's X window, which takes the clicks meanwhile;
# once it has gone, a click on the dialog's background (where nothing reacts) makes the dialog
# the window under the pointer again.
gone() {
  for _ in $(seq 300); do
    if ! xdotool search --name "^$1\$" >/dev/null 2>&1; then at 300 20; xdotool click 1; sleep 0.3; return 0; fi
    sleep 0.1
  done
  fail "the box '$1' stays on the screen"
}

at 140 131; xdotool click 1                             # Post
at 177 46; xdotool click 1                              # the edit field
xdotool key ctrl+a
xdotool type --delay 50 77
at 60 170; xdotool mousedown 1; at 90 185; at 300 230; xdotool mouseup 1   # a drag out of the area
sleep 1.5                                               # the commit timer: one second
import -window root "$out/dialog.png"

at 210 131; xdotool click 1                             # Ask
box Question >/dev/null || fail "no message box"
sleep 0.5
import -window root "$out/question.png"
xdotool key Return
gone Question

at 60 131; xdotool click 1                              # Open two: an open, then a save dialog
box First >/dev/null || fail "no open dialog"
sleep 1
xdotool key shift+Tab End                               # the list, its last file
sleep 1
import -window root "$out/open.png"
xdotool key Escape
gone First
second=$(box Second) || fail "no save dialog"
sleep 1
# Without a window manager the keyboard focus may stay behind with the closed box: a click on
# the file name field, at its place from the box's bottom left corner, gives it the keys.
eval "$(xdotool getwindowgeometry --shell "$second")"
xdotool mousemove $(( X + 320 )) $(( Y + HEIGHT - 53 )); xdotool click 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 30 "v1.2"
xdotool key Return
gone Second

at 190 88; xdotool click 1                              # the colour button
box "Choose the colour." >/dev/null || fail "no colour dialog"
sleep 1
import -window root "$out/colour.png"
xdotool key Return
gone "Choose the colour."

# OK with the mouse: without a window manager the keyboard focus does not come back to the
# dialog from a closed box.
at 370 215; xdotool click 1
wait $pid
trap - EXIT
# The program's lines end in CR LF, as on Windows.
tr -d '\r' <"$log" >"$log.lines" && mv "$log.lines" "$log"
grep -qx "command 15 0" "$log" || fail "the click on Post did not arrive"
grep -qx "text '77'" "$log" || fail "the typing did not arrive"
grep -qx "timer 8064" "$log" || fail "the commit timer did not fire"
grep -qx "down 60,170" "$log" && grep -qx "up 300,230" "$log" || fail "the drag did not stay with the dialog outside its area"
grep -qx "colour 200 60 40" "$log" || fail "the colour dialog did not give back its initial colour"
grep -qx "answer yes" "$log" || fail "the message box's Yes did not arrive"
grep -q '^preview .*\\files\\stars.q9r$' "$log" || fail "the open dialog's preview did not follow the selection"
grep -qx "file (cancelled)" "$log" || fail "the open dialog was not cancelled"
grep -q "^file .*\\\\files\\\\v1.2.q9r$" "$log" || fail "the save dialog did not give the name with its extension"
grep -qx "host enabled 1" "$log" || fail "the host's window was not enabled again"
grep -qx "result 3 value 77" "$log" || fail "OK did not end the dialog with the typed value"
echo "Win32 desktop dialog under Wine: owned, clicked, dragged, typed, committed, boxes shown, confirmed"
