#!/usr/bin/env bash
# Installs what is missing, builds the release and sanitizer configurations and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# The source folders' floors: the check's own test, then the check, before anything is built.
python3 "$root/scripts/check-layers-test.py"
python3 "$root/scripts/check-layers.py"

export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TZ=UTC RUNNER_SOURCE_DIR="$root"
# The sanitizer configuration looks for leaks too (ctest passes the tests the suppressions of
# tests/lsan.supp, which only name third-party libraries). This toolchain's leak checker misreads
# the dynamic thread-local blocks that libraries take through __tls_get_addr and now and then
# crashes scanning them ("Tracer caught signal 11", most often at the exit of a GL test), so it does
# not follow those calls. The software GL driver draws with a fixed number of threads, as many as the
# machine has cores otherwise, so that every machine runs the tests alike.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
export LP_NUM_THREADS=2
jobs=$(nproc)
status=0

# ctest runs each test in a process of its own; run whole, one test after another, a test program
# also shows a test that depends on what an earlier one left behind. The whole-program tests, by far
# the longest, run as one part per core, each part whole; the window-manager suites among them start
# a server, a manager and the game anew for each test, and are left to ctest.
run_whole() {
  local program=$1 part=$2 parts=$3 log filter=*
  [ "$(basename "$program")" = test_e2e ] && filter=-Managers/*:Answers/*:RunnerWindowAnswer.*
  log=$(mktemp)
  if (cd "$root/build/release" && GTEST_SHARD_INDEX=$part GTEST_TOTAL_SHARDS=$parts \
        "$program" --gtest_brief=1 "--gtest_filter=$filter" >"$log" 2>&1); then
    rm -f "$log"
  else
    echo "== $(basename "$program") (part $((part + 1)) of $parts) failed when run whole:"
    cat "$log"
    echo "$(basename "$program") (part $((part + 1)) of $parts), run whole" >>"$root/build/release/whole-failures.log"
    rm -f "$log"
    return 1
  fi
}
whole_runs() {
  local program parts part
  for program in "$root"/build/release/tests/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    parts=1
    [ "$(basename "$program")" = test_e2e ] && parts=$jobs
    for ((part = 0; part < parts; part++)); do printf '%s\0%s\0%s\0' "$program" "$part" "$parts"; done
  done
}
export -f run_whole
export root

# What failed, again at the end, where a CI log shown from its tail still holds it: each failed
# test's result line and its output, as ctest printed them.
say_what_failed() {
  local config log
  echo "== what failed"
  for config in release asan; do
    log="$root/build/$config/ctest-output.log"
    [ -f "$log" ] || continue
    awk -v config="$config" '
      /\*\*\*(Failed|Timeout|Exception)|\*\*\*Not Run/ { shown++; printing = shown <= 5; if (printing) print config ": " $0; next }
      /^ *[0-9]+\/[0-9]+ Test|^ +Start +[0-9]+:/ { printing = 0 }
      printing { print }
      /The following tests FAILED:/ { tail = 1 }
      tail { print config ": " $0 }' "$log"
  done
  [ -f "$root/build/release/whole-failures.log" ] && sed 's/^/failed: /' "$root/build/release/whole-failures.log"
  return 0
}
rm -f "$root/build/release/whole-failures.log"

for config in release asan; do
  echo "== $config build"
  "$root/scripts/build.sh" "$config"
  echo "== $config tests"
  log="$root/build/$config/ctest-output.log"
  if ! ctest --test-dir "$root/build/$config" -j "$jobs" --output-on-failure --no-tests=error | tee "$log"; then
    # Should the leak checker itself crash all the same, only then are the failed tests run once
    # more, alone, and their second run counts.
    if grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
      echo "== $config: the leak checker crashed; the failed tests once more, one at a time"
      ctest --test-dir "$root/build/$config" --rerun-failed --output-on-failure || status=1
    else
      status=1
    fi
  fi
  if [ "$config" = release ]; then
    echo "== release test programs, each run whole"
    whole_runs | xargs -0 -r -n 3 -P "$jobs" bash -c 'run_whole "$0" "$1" "$2"' || status=1
  fi
done
[ "$status" -eq 0 ] || say_what_failed
exit $status
