#!/usr/bin/env bash
# The desktop backend on a virtual X display: the demo dialog opens in a real window, takes a
# click, a selection and typing from xdotool, fires its commit timer on the real clock, shows
# itself on the screen and ends with OK on Enter.
# Usage: with_virtual_display.sh desktop_test.sh UI_DEMO OUTPUT_FOLDER.
set -euo pipefail
demo=$1
out=$2
mkdir -p "$out"
log=$out/desktop-log.txt
"$demo" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name "Toolkit demo" | head -1)
sleep 0.5
xdotool mousemove --window "$window" 140 131 click 1   # Post
xdotool mousemove --window "$window" 177 46 click 1    # the edit field
xdotool key ctrl+a
xdotool type --delay 50 77
sleep 1.5                                              # the commit timer: one second
import -window root "$out/desktop.png"
xdotool key Return
wait $pid
trap - EXIT
fail() { echo "FAILED: $*"; cat "$log"; exit 1; }
grep -qx "command 15 0" "$log" || fail "the click on Post did not arrive"
grep -qx "text '77'" "$log" || fail "the typing did not arrive"
grep -qx "timer 8064" "$log" || fail "the commit timer did not fire"
grep -qx "result 3 value 77" "$log" || fail "Enter did not end the dialog with OK and the typed value"
# Without a window manager the dialog sits where it placed itself: centred, a third down.
# The OK button's face is the toolkit's grey there.
left=$(( (1280 - 420) / 2 )); top=$(( (800 - 240) / 3 ))
pixel=$(convert "$out/desktop.png" -crop "1x1+$((left + 392))+$((top + 215))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
[ "$pixel" = "#DEDEDE" ] || fail "the screen shows $pixel where the OK button should be"
echo "desktop dialog: clicked, typed, committed, shown and confirmed"
