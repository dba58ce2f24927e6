#!/usr/bin/env bash
# Builds and runs the tests.
#
#   scripts/test.sh             the developer's run: the plain build (build/)
#                               and every test in it, the Python, live-view
#                               API and headless-browser tests included
#   scripts/test.sh --all       that, then the sanitizer matrix:
#                                 build-clang/  clang with AddressSanitizer and
#                                   UndefinedBehaviorSanitizer, the lock
#                                   annotations checked as errors, and a short
#                                   run of each libFuzzer target
#                                 build-tsan/   ThreadSanitizer
#   scripts/test.sh --all --package
#                               and last the Debian package made from the
#                               plain build, installed and checked (root)
#
# Every build uses -DQUORVEX_WERROR=ON. At the end a table gives each
# stage's minutes and the 15 slowest tests of each build, so a stage that
# grows shows before the whole run is too long.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
all=false
package=false
for arg in "$@"; do
  case $arg in
    --all) all=true ;;
    --package) package=true ;;
    *) echo "usage: scripts/test.sh [--all] [--package]" >&2; exit 2 ;;
  esac
done

stages=()        # "name|minutes" rows of the table
test_logs=()     # "build|ctest log" of each build that ran tests
failed=()        # the stages that failed
started=$(date +%s)

minutes_since() { awk -v s="$1" -v e="$(date +%s)" 'BEGIN { printf "%.1f", (e - s) / 60 }'; }

# Runs "$@" as one stage of the table; false when it failed. A failed stage
# does not end the run: the other builds still run, so one run shows every
# failure, and the run fails at the end.
stage() {
  local name=$1; shift
  local start; start=$(date +%s)
  if "$@"; then
    stages+=("$name|$(minutes_since "$start")")
    return 0
  fi
  stages+=("$name|$(minutes_since "$start")  FAILED")
  failed+=("$name")
  return 1
}

configure_and_build() {
  local dir=$1; shift
  "$root/scripts/setup.sh" "$dir" -DQUORVEX_WERROR=ON "$@" || return
  cmake --build "$dir" -j "$jobs"
}

# ctest in <dir>, its output kept in <dir>/ctest.log for the table.
run_tests() {
  local dir=$1; shift
  test_logs+=("$(basename "$dir")|$dir/ctest.log")
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs") 2>&1 | tee "$dir/ctest.log"
  return "${PIPESTATUS[0]}"
}

# awk reads the whole sorted list: a reader that stops early (head) makes
# sort die of SIGPIPE, and under pipefail that failed a green run.
print_table() {
  echo
  echo "== stages (minutes)"
  local row
  for row in "${stages[@]}"; do
    printf '  %-34s %6s\n' "${row%%|*}" "${row##*|}"
  done
  printf '  %-34s %6s\n' "total" "$(minutes_since "$started")"
  for row in "${test_logs[@]}"; do
    local log=${row##*|}
    [ -f "$log" ] || continue
    echo
    echo "== the 15 slowest tests of ${row%%|*} (seconds)"
    sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$log" |
      sort -rn | awk 'NR <= 15 { printf "  %7.2f  %s\n", $1, $2 }'
  done
  print_failed_tests
}

# The names of the tests that failed in each build, from ctest's own list,
# so a red run says what to look at without its whole log.
print_failed_tests() {
  local row
  for row in "${test_logs[@]}"; do
    local log=${row##*|}
    [ -f "$log" ] && grep -q 'The following tests FAILED:' "$log" || continue
    echo
    echo "== the tests that failed in ${row%%|*}"
    sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
  done
}
trap print_table EXIT

stage "packages" "$root/scripts/setup.sh" --packages-only || exit 1

plain_built=false
stage "plain: configure+build" configure_and_build "$root/build" && plain_built=true || true
$plain_built && stage "plain: test" run_tests "$root/build" || true

if $all; then
  stage "clang asan+ubsan+fuzz: configure+build" configure_and_build "$root/build-clang" \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DSANITIZE=address -DQUORVEX_FUZZ=ON &&
    stage "clang asan+ubsan+fuzz: test" run_tests "$root/build-clang" ASAN_OPTIONS=detect_leaks=1 ||
    true

  stage "tsan: configure+build" configure_and_build "$root/build-tsan" -DSANITIZE=thread &&
    stage "tsan: test" run_tests "$root/build-tsan" \
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" || true
fi

if $package && $plain_built; then
  stage "package: build, install, check" "$root/scripts/package.sh" "$root/build" || true
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all tests passed"
