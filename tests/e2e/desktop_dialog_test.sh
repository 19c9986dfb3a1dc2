#!/usr/bin/env bash
# The host program's --dialog on a virtual X display: the filter's dialog opens in a real
# window; a click on Dice and one on OK write OUTPUT (exit 0); Esc cancels (exit 1, nothing
# written). Usage: with_virtual_display.sh desktop_dialog_test.sh VELLASTRIX FOLDER.
set -euo pipefail
vellastrix=$1
out=$2
rm -rf "$out"
mkdir -p "$out/state"
export VELLASTRIX_STATE_DIR=$out/state
fail() { echo "FAILED: $*"; cat "$out"/*.log 2>/dev/null; exit 1; }

open_dialog() {  # OUTPUT LOG: starts the program and waits for its window
  "$vellastrix" apply --canvas 320x200:#203040 "$1" --quiet --dialog >"$2" 2>&1 &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Vellastrix$" | head -1)
  sleep 1
}

open_dialog "$out/ok.png" "$out/ok.log"
xdotool mousemove --window "$window" 344 541 click 1   # Dice: random settings
sleep 1
import -window root "$out/dialog.png"
xdotool mousemove --window "$window" 879 543 click 1   # OK
status=0
wait $pid || status=$?
[ $status -eq 0 ] || fail "OK ended with status $status"
[ -s "$out/ok.png" ] || fail "OK did not write OUTPUT"

# The dialog placed itself centred, a third of the way down; the OK button's face is there.
left=$(( (1280 - 924) / 2 )); top=$(( (800 - 573) / 3 ))
pixel=$(convert "$out/dialog.png" -crop "1x1+$((left + 905))+$((top + 535))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
[ "$pixel" = "#DEDEDE" ] || fail "the screen shows $pixel where the OK button should be"

open_dialog "$out/cancel.png" "$out/cancel.log"
xdotool mousemove --window "$window" 600 300 key Escape
status=0
wait $pid || status=$?
[ $status -eq 1 ] || fail "Esc ended with status $status"
[ ! -e "$out/cancel.png" ] || fail "a cancelled dialog wrote OUTPUT"
echo "desktop dialog: opened, Dice and OK wrote OUTPUT, Esc cancelled"
