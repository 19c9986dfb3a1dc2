#!/usr/bin/env bash
# Runs COMMAND [ARGS...] on a fresh virtual X display (xvfb-run, 1280 x 800) once the display
# answers. Exits 77 (skipped) when Xvfb or the tools the desktop tests use are missing, and
# tries again when xvfb-run loses the race for a display number to a server started at the
# same moment.
set -euo pipefail
if [ "${1:-}" = "--ready" ]; then
  shift
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 || exit 3
  exec "$@"
fi
for tool in xvfb-run Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
for attempt in 1 2 3; do
  status=0
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --ready "$@" || status=$?
  [ $status -eq 3 ] || exit $status
  sleep 1
done
echo "FAILED: no virtual display could be started"
exit 1
