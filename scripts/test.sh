#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the AddressSanitizer
# (with UndefinedBehaviorSanitizer) and ThreadSanitizer builds, then a clang
# build that checks the lock annotations, then a short run of each fuzz
# target (clang, libFuzzer, address and undefined; fixed seed and run count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

run_build() {
  local dir=$1; shift
  "$root/scripts/setup.sh" "$dir" -DQUORVEX_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
}

run_build "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

run_build "$root/build-asan" -DSANITIZE=address
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")

run_build "$root/build-tsan" -DSANITIZE=thread
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
   ctest --output-on-failure -j "$jobs")

# Thread-safety analysis: a clang build that must compile cleanly.
run_build "$root/build-clang" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

# Fuzz targets: only they are built in this directory; each runs from its
# seed corpus for a fixed number of inputs (tests/fuzz/CMakeLists.txt).
"$root/scripts/setup.sh" "$root/build-fuzz" -DQUORVEX_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DSANITIZE=address -DQUORVEX_FUZZ=ON
cmake --build "$root/build-fuzz" -j "$jobs" --target fuzz_targets
(cd "$root/build-fuzz" && ctest -L fuzz --output-on-failure)
echo "all tests passed"
