#!/usr/bin/env bash
# Calibrates the electrode of the mV example (examples/calib_mv.tid: three titrations, a blank,
# two samples with a weak acid, and readings to be converted to p[H]) in batch mode.
# Installs what the build needs, builds the console program zelmort, runs it in out/example/
# and lists the files it wrote there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target zelmort
zelmort=$(find build -type f -name zelmort -perm -u+x | head -n 1)
[ -n "$zelmort" ] || { echo "run_example: zelmort was not built" >&2; exit 1; }

work=out/example
mkdir -p "$work"
rm -f "$work"/calib_mv.{cin,phv,res,crv}
cp examples/calib_mv.tid "$work/"
(cd "$work" && "$root/$zelmort" calib_mv -)

echo
echo "Results of the example are in $work/:"
for ext in res crv cin phv; do
  [ -f "$work/calib_mv.$ext" ] && echo "  $work/calib_mv.$ext"
done
echo "The true values behind the example are in examples/calib_mv.truth."
