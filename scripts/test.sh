#!/usr/bin/env bash
# Builds zelmor and runs every test: the unit, process, plot-file and window tests (under a
# private Xvfb display), the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

# A display of our own for the window tests; headless tests clear DISPLAY themselves. Here (and
# in CI) a missing display, Xvfb or xdotool fails the run: the window tests fail instead of
# skipping, and the run stops at once when Xvfb never comes up. The self-contained builds' test
# in a chroot reaches Xvfb through its abstract socket, which -nolisten tcp leaves open.
export ZELMOR_REQUIRE_DISPLAY=1
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  DISPLAY=""
  for n in $(seq 91 99); do
    [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do DISPLAY=:$n xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    if DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=:$n
      break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  if [ -z "$DISPLAY" ]; then
    echo "test.sh: Xvfb never came up on any of :91 to :99; the window tests cannot run" >&2
    exit 1
  fi
fi
# The tests under a window manager start a display of their own with openbox on it.
for tool in xdotool openbox; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "test.sh: $tool is missing; the window tests cannot run" >&2
    exit 1
  fi
done

status=0

echo "== build"
# The self-contained builds are built and run too.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELMOR_STATIC=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs") || status=1

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELMOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# cairo 1.16 leaks the snapshots of the plot symbols' recording surfaces by itself; see the file.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan_suppressions.txt" \
  ctest --output-on-failure -j "$jobs" -L unit) || status=1

echo "== fuzzers (short runs)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZELMOR_FUZZ=ON -DZELMOR_BENCH=OFF >/dev/null
if cmake --build build-fuzz -j "$jobs" --target zelmor_fuzzers; then
  for f in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    corpus="$root/tests/fuzz/corpus/$(basename "$f")"
    # New inputs go to a scratch corpus in the build tree; the checked-in seeds are only read.
    scratch="build-fuzz/corpus-$(basename "$f")"
    mkdir -p "$scratch"
    args=(-runs=200000 -max_total_time=30 -max_len=4096 "$scratch")
    [ -d "$corpus" ] && args+=("$corpus")
    echo "-- $(basename "$f")"
    if ! "$f" "${args[@]}" >"build-fuzz/$(basename "$f").log" 2>&1; then
      tail -n 40 "build-fuzz/$(basename "$f").log"
      status=1
    fi
  done
else
  status=1
fi

if [ $status -eq 0 ]; then echo "== all tests passed"; else echo "== SOME TESTS FAILED"; fi
exit $status
