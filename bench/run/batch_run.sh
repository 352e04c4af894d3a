#!/usr/bin/env bash
# Wall time and peak memory of a whole batch run of zelmort on a large task: ten curves of 999
# points each (a blank and nine samples with a diprotic weak acid, carbonate in the titrant,
# 34 fitted parameters), and for comparison on the three-curve example. The peak memory of the
# two should be the same: every array of the run is sized once for the largest task.
#
# Usage: bench/run/batch_run.sh [path/to/zelmort] [repetitions]
# Without a path it builds zelmort in build-bench/ (Release).
set -euo pipefail
cd "$(dirname "$0")/../.."
reps=${2:-3}
# shellcheck source=zelmort_for_bench.sh
source bench/run/zelmort_for_bench.sh "${1:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 scripts/make_examples.py --bench "$work/large"
mkdir -p "$work/small"
cp examples/calib_mv.tid "$work/small/"

measure() { # folder task
  local dir=$1 task=$2 best_wall="" rss=0
  for _ in $(seq "$reps"); do
    (cd "$dir" && /usr/bin/time -v "$zelmort" "$task" - >run.msg 2>time.txt) || true
    local wall kb
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time.txt" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt")
    if [ -z "$best_wall" ] || awk "BEGIN { exit !($wall < $best_wall) }"; then best_wall=$wall; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  [ -s "$dir/$task.res" ] || echo "warning: $task.res was not written" >&2
  printf '%-14s points %5d  wall %6.2f s (best of %d)  peak RSS %7d kB\n' "$task" \
    "$(grep -c '^ *[0-9]' "$dir/$task.crv" 2>/dev/null || echo 0)" "$best_wall" "$reps" "$rss"
}

measure "$work/large" bench10x999
measure "$work/small" calib_mv
