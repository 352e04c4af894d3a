#!/usr/bin/env bash
# Makes the two pictures of the user's guide from the example task examples/calib_mv.tid:
#   plot_window.png  a screenshot of the plot window as zelmort shows it after the fit
#   plot_file.png    the PNG plot file that the window writes when the key n (format "pNg") is typed
# Usage: scripts/make_guide_pictures.sh [OUTDIR]   (default docs/images)
# ZELMORT names the console program (default: the one built in build/). The window needs an X
# display: $DISPLAY when it answers, otherwise a private Xvfb started here and stopped at the end.
# Needs xdotool, ImageMagick's import and, without a display, Xvfb (all in scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/images}
zelmort=${ZELMORT:-}
if [ -z "$zelmort" ]; then
  zelmort=$(find "$root/build" -type f -name zelmort -perm -u+x 2>/dev/null | head -n 1)
fi
[ -n "$zelmort" ] && [ -x "$zelmort" ] || { echo "make_guide_pictures: zelmort not found; set ZELMORT" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
xvfb_pid=""
zelmor_pid=""
cleanup() {
  [ -n "$zelmor_pid" ] && kill "$zelmor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # Xvfb picks a free display number itself and tells it through the file descriptor, so runs
  # in parallel never share a display.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
xdpyinfo >/dev/null 2>&1 || { echo "make_guide_pictures: no X display" >&2; exit 1; }

cp "$root/examples/calib_mv.tid" "$work/"
mkdir "$work/dump"
# Mode ":": no preselection window and no dialog; the fitting window, then the plot window. The
# kit's page dump tells when the window's page has been shown and the program waits for a key.
(cd "$work" && exec env ZELMOR_KIT_DUMP="$work/dump" "$zelmort" calib_mv : >messages.txt 2>&1) &
zelmor_pid=$!

shown=""
for _ in $(seq 300); do
  shown=$(find "$work/dump" -name '*-page-CONS-SENDBF.txt' | head -n 1)
  [ -n "$shown" ] && break
  kill -0 "$zelmor_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { echo "make_guide_pictures: the plot window did not appear" >&2; cat "$work/messages.txt" >&2; exit 1; }
window=$(timeout 20 xdotool search --sync --onlyvisible --name "use keyboard" | head -n 1)
[ -n "$window" ] || { echo "make_guide_pictures: the plot window has no X window" >&2; exit 1; }
sleep 0.5
import -window "$window" "$out/plot_window.png"

# The key n chooses the PNG format: the window writes calib_mv.png, closes and the run ends.
xdotool key --window "$window" n 2>/dev/null || true
for _ in $(seq 300); do
  kill -0 "$zelmor_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$zelmor_pid" 2>/dev/null; then
  echo "make_guide_pictures: zelmort did not end after the key n" >&2
  exit 1
fi
wait "$zelmor_pid" || true
zelmor_pid=""
[ -f "$work/calib_mv.png" ] || { echo "make_guide_pictures: no plot file written" >&2; cat "$work/messages.txt" >&2; exit 1; }
cp "$work/calib_mv.png" "$out/plot_file.png"
echo "make_guide_pictures: wrote $out/plot_window.png and $out/plot_file.png"
