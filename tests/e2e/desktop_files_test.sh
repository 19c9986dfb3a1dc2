#!/usr/bin/env bash
# The dialog's file commands on a virtual X display: the save dialog is centred over the
# dialog, a double-click on a folder keeps the suggested name, the next save dialog starts in
# the folder chosen before (not in the one the program was started from), and the PSD
# export's progress box closes by itself once the document is written.
# Usage: with_virtual_display.sh desktop_files_test.sh VELLASTRIX FOLDER [SCREENSHOT].
set -euo pipefail
vellastrix=$1
out=$2
rm -rf "$out"
mkdir -p "$out/state" "$out/start/B"
export VELLASTRIX_STATE_DIR=$out/state
fail() { import -window root "$out/failure.png" 2>/dev/null || true; echo "FAILED: $*"; cat "$out"/*.log 2>/dev/null; exit 1; }
cd "$out/start"
"$vellastrix" apply --canvas 2400x1600:#203040 "$out/ok.png" --quiet --dialog >"$out/run.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(xdotool search --sync --onlyvisible --name "^Vellastrix$" | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
dialogX=$X; dialogY=$Y

centred() {  # whether the window of X, Y, WIDTH, HEIGHT is centred over the dialog (924 x 573)
  local cx=$((X + WIDTH / 2 - dialogX - 462)) cy=$((Y + HEIGHT / 2 - dialogY - 286))
  [ $cx -ge -30 ] && [ $cx -le 30 ] && [ $cy -ge -60 ] && [ $cy -le 60 ]
}
chooser() {  # waits for the save dialog to be in its place; sets X, Y, WIDTH, HEIGHT of it
  local id
  id=$(xdotool search --sync --onlyvisible --name "^Save a PSD file$" | head -1)
  # The chooser shows itself under the pointer and lists its folder before the program moves
  # it; on a slow machine (the sanitizers) that takes a while.
  for _ in $(seq 100); do
    sleep 0.2
    eval "$(xdotool getwindowgeometry --shell "$id")"
    centred && break
  done
  sleep 0.3
}
progress_gone() {  # waits (the pointer still) for the document and the box's end; a minute
  # at most, as the thread sanitizer slows the export a great deal
  for _ in $(seq 600); do
    if [ -s "$1" ] && ! xdotool search --onlyvisible --name "^PSD file progress$" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

xdotool mousemove --window "$window" 344 353 click 1   # Export PSD
chooser
# Centred over the dialog, not left under the pointer.
centred || fail "the save dialog's centre is at $((X + WIDTH / 2)),$((Y + HEIGHT / 2)); the dialog's at $((dialogX + 462)),$((dialogY + 286))"
# The list shows ../ and B/: a double-click on B/ goes there and keeps the suggested name.
xdotool mousemove $((X + 40)) $((Y + 74)) click --repeat 2 --delay 80 1
sleep 0.7
[ -z "${3:-}" ] || import -window root "$3"   # a picture of the chooser, when asked for
xdotool key Return
progress_gone "$out/start/B/Vellastrix result.psd" || fail "no PSD in B/, or the progress box stayed"

# The second export starts where the first went: a bare name lands in B/ too. A full path
# typed into the name field is taken as typed.
xdotool mousemove --window "$window" 344 353 click 1
chooser
xdotool type --delay 20 second
xdotool key Return
progress_gone "$out/start/B/second.psd" || fail "the second save dialog did not start in B/"
xdotool mousemove --window "$window" 344 353 click 1
chooser
xdotool type --delay 20 "$out/start/typed.psd"
xdotool key Return
progress_gone "$out/start/typed.psd" || fail "the typed path was not taken as typed: $(ls "$out/start" "$out/start/B")"
xdotool mousemove --window "$window" 879 543 click 1   # OK
status=0
wait $pid || status=$?
trap - EXIT
[ $status -eq 0 ] || fail "OK ended with status $status"
echo "desktop file commands: centred, the folder's double-click kept the name, the next save started there, a typed path was taken, the progress box closed"
