#!/usr/bin/env bash
# The colour chooser in a real window: it opens over the dialog with the button's colour in
# its hex field and as the old colour; a typed hex colour becomes the new one and OK takes it;
# a click on the old colour takes it back. Usage: with_virtual_display.sh
# desktop_colour_test.sh VELLASTRIX FOLDER [SCREENSHOT].
set -euo pipefail
vellastrix=$1
out=$2
shot=${3:-$out/colour.png}
rm -rf "$out"
mkdir -p "$out/state"
export VELLASTRIX_STATE_DIR=$out/state
fail() { import -window root "$out/failure.png" 2>/dev/null || true; echo "FAILED: $*"; cat "$out"/*.log 2>/dev/null; exit 1; }

run() {  # RECORD: the dialog; colour A1 through the chooser by ACTIONS (a function); OK
  "$vellastrix" apply --canvas 320x200:#203040 "$out/out.png" --quiet --dialog --record "$1" >"$out/run.log" 2>&1 &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Vellastrix$" | head -1)
  sleep 1
  xdotool mousemove --window "$window" 325 53 click 1   # colour A1
  box=$(xdotool search --sync --onlyvisible --name "^Colour$" | head -1)
  sleep 0.7
  eval "$(xdotool getwindowgeometry --shell "$box")"
  "$2"
  sleep 0.5
  xdotool key Return                                     # the chooser's OK
  sleep 0.7
  xdotool mousemove --window "$window" 879 543 click 1   # the dialog's OK
  wait $pid || fail "the dialog ended with status $?"
}
recorded() {  # FILE NAME: a recorded value
  tr -d '\n' <"$1" | grep -o "\"name\": \"$2\"[^}]*\"value\": [0-9]*" | grep -o '[0-9]*$'
}

typed_hex() {
  xdotool mousemove $((X + 90)) $((Y + 200)) click 1   # the hex field
  xdotool key ctrl+a
  xdotool type --delay 40 "ff8000"
  sleep 0.5
  import -window root "$shot"
}
run "$out/hex.json" typed_hex
[ "$(recorded "$out/hex.json" "color A1 red")" = 255 ] || fail "red is $(recorded "$out/hex.json" "color A1 red")"
[ "$(recorded "$out/hex.json" "color A1 green")" = 128 ] || fail "green is $(recorded "$out/hex.json" "color A1 green")"
[ "$(recorded "$out/hex.json" "color A1 blue")" = 0 ] || fail "blue is $(recorded "$out/hex.json" "color A1 blue")"

back_to_old() {
  xdotool mousemove $((X + 90)) $((Y + 200)) click 1
  xdotool key ctrl+a
  xdotool type --delay 40 "000000"
  xdotool mousemove $((X + 240)) $((Y + 200)) click 1              # the old colour
}
rm -rf "$out/state" && mkdir "$out/state"   # the factory settings again, not the last run's
run "$out/old.json" back_to_old
# The factory colour A1 is 227, 220, 27 (its high bytes).
[ "$(recorded "$out/old.json" "color A1 blue")" = 27 ] || fail "the old colour did not come back: blue $(recorded "$out/old.json" "color A1 blue")"
[ "$(recorded "$out/old.json" "color A1 red")" = 227 ] || fail "the old colour did not come back: red $(recorded "$out/old.json" "color A1 red")"
echo "desktop colour chooser: a typed hex colour was taken, the old colour came back"
