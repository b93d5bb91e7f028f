#!/usr/bin/env bash
# Installs what is missing, builds the release and sanitizer configurations and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# The source folders' floors: the check's own test, then the check, before anything is built.
python3 "$root/scripts/check-layers-test.py"
python3 "$root/scripts/check-layers.py"

export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TZ=UTC RUNNER_SOURCE_DIR="$root"
jobs=$(nproc)
status=0
for config in release asan; do
  echo "== $config build"
  "$root/scripts/build.sh" "$config"
  echo "== $config tests"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build/$config" -j "$jobs" --output-on-failure --no-tests=error || status=1
done
exit $status
