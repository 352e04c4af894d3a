#!/usr/bin/env bash
# CPU time and size of each plot file of a large task: ten curves of 999 points (about 30,000
# symbols on the page), the plot window run headless (mode "-x") on one key, once per format and
# once with "q" (save&Quit, no file) as the base that every format's time is measured against.
#
# Usage: bench/run/plot_files.sh [path/to/zelmort] [repetitions]
# Without a path it builds zelmort in build-bench/ (Release).
set -euo pipefail
cd "$(dirname "$0")/../.."
reps=${2:-3}
# shellcheck source=zelmort_for_bench.sh
source bench/run/zelmort_for_bench.sh "${1:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 scripts/make_examples.py --bench "$work/task"

# The least user + system CPU seconds of `reps` runs on key $1; the plot file is left in place.
cpu() {
  local best=""
  for _ in $(seq "$reps"); do
    rm -f "$work/task"/bench10x999.{ps,eps,pdf,hpg,svg,jav,wmf,tif,png,ppm,bmp,gif}
    printf 'type %s\n' "$1" >"$work/task/script.txt"
    (cd "$work/task" && env -u DISPLAY ZELMOR_KIT_SCRIPT=script.txt /usr/bin/time -f '%U %S' \
      -o time.txt "$zelmort" bench10x999 -x >run.msg 2>&1) || true
    local t
    t=$(awk '{ print $1 + $2 }' "$work/task/time.txt")
    if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
  done
  echo "$best"
}

base=$(cpu q)
printf '%-5s %8s %10s %12s\n' format "cpu s" "cpu - base" "bytes"
printf '%-5s %8.2f %10s %12s\n' quit "$base" - -
for entry in ps:s:ps eps:e:eps pdf:p:pdf hpgl:h:hpg svg:v:svg java:j:jav wmf:w:wmf \
  tiff:t:tif png:n:png ppm:m:ppm bmp:b:bmp gif:g:gif; do
  IFS=: read -r name key ext <<<"$entry"
  t=$(cpu "$key")
  file="$work/task/bench10x999.$ext"
  size=$( [ -f "$file" ] && stat -c %s "$file" || echo missing)
  printf '%-5s %8.2f %10.2f %12s\n' "$name" "$t" "$(awk "BEGIN { print $t - $base }")" "$size"
done
