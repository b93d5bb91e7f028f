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
# also shows a test that depends on what an earlier one left behind.
run_whole() {
  local program=$1 log
  log=$(mktemp)
  if (cd "$root/build/release" && "$program" --gtest_brief=1 >"$log" 2>&1); then
    rm -f "$log"
  else
    echo "== $(basename "$program") failed when run whole:"
    cat "$log"
    rm -f "$log"
    return 1
  fi
}
export -f run_whole
export root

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
    find "$root/build/release/tests" -maxdepth 1 -name 'test_*' -type f -executable -print0 |
      xargs -0 -r -n 1 -P "$jobs" bash -c 'run_whole "$0"' || status=1
  fi
done
exit $status
