#!/usr/bin/env bash
# The Windows program's --dialog under Wine on a virtual X display: the filter's main dialog
# opens owned by the program's own window; OK without a change gives the very file of the same
# run without the dialog, and Cancel writes nothing and fails the run. A screenshot of the
# dialog goes into OUTPUT_FOLDER.
# Usage: with_virtual_display.sh windows_dialog_test.sh WINE VELLASTRIX_EXE MODULE OUTPUT_FOLDER
# (WINEPREFIX names the prefix; Wine draws the windows' frames, as there is no window manager.)
set -euo pipefail
wine=$1
program=$2
module=$3
out=$4
rm -rf "$out" && mkdir -p "$out/state"
fail() { echo "FAILED: $*"; import -window root "$out/failed.png" 2>/dev/null || true; cat "$out"/*.txt 2>/dev/null; exit 1; }
wineserver=$(dirname "$wine")/wineserver
"$wineserver" -w || true
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
"$wineserver" -w || true
# A state folder of the test's own, so that every run starts from the factory settings.
export VELLASTRIX_STATE_DIR="Z:${out//\//\\}\\state"
cd "$out"
convert -size 480x300 gradient:'#203050-#000008' -depth 8 input.png

"$wine" "$program" apply --module "$module" input.png plain.png >plain.txt 2>&1 || fail "the run without the dialog"

# Runs the program with --dialog, waits for the dialog over the program's window, presses KEY
# and leaves the program's exit status in $status.
dialog_run() {
  local key=$1 output=$2 shot=${3:-}
  "$wine" "$program" apply --module "$module" --dialog input.png "$output" >"$output.txt" 2>&1 &
  local pid=$!
  local dialog host owner
  dialog=$(timeout 120 xdotool search --sync --onlyvisible --name "^Vellastrix$" | head -1) || fail "no dialog window"
  host=$(xdotool search --onlyvisible --name "^input.png - Vellastrix$" | head -1) || fail "no program window"
  owner=$(xprop -id "$dialog" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*' || true)
  [ "$((owner))" = "$((host))" ] || fail "the dialog's owner is '$owner', not the program's window $host"
  sleep 3  # the preview renders
  [ -z "$shot" ] || import -window root "$shot"
  xdotool key "$key"
  status=0
  wait "$pid" || status=$?
  for _ in $(seq 50); do xdotool search --name "^input.png - Vellastrix$" >/dev/null 2>&1 || break; sleep 0.1; done
}

dialog_run Return ok.png "$out/dialog.png"
[ "$status" = 0 ] || fail "OK in the dialog ended the run with status $status"
cmp -s plain.png ok.png || fail "OK without a change wrote another picture than the run without the dialog"

dialog_run Escape cancelled.png
[ "$status" = 1 ] || fail "Cancel ended the run with status $status, not 1"
[ ! -e cancelled.png ] || fail "Cancel wrote the output"
echo "Windows program's dialog under Wine: owned by the program's window, OK gives the plain run's file, Cancel writes nothing"
