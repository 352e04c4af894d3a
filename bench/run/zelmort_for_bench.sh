# Sourced by the benchmark scripts of this folder, from the repository's root: sets `zelmort` to
# the absolute path of the program given as $1, or builds it in build-bench/ (Release) when no
# path is given.
zelmort=${1:-}
if [ -z "$zelmort" ]; then
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZELMOR_TESTS=OFF >/dev/null
  if ! cmake --build build-bench -j 3 --target zelmort >build-bench/build.log 2>&1; then
    tail -n 30 build-bench/build.log
    exit 1
  fi
  zelmort=$PWD/$(find build-bench -type f -name zelmort -perm -u+x | head -n 1)
fi
zelmort=$(readlink -f "$zelmort")
