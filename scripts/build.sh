#!/usr/bin/env bash
# Configures and builds one configuration through ccache.
#   scripts/build.sh release|asan [targets...]
# RUNNER_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}; shift || true

# The cache is keyed relative to the checkout, so a clone in another folder still hits.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
# The test programs use a precompiled header: ccache can only cache its users with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros

case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DRUNNER_SANITIZE=ON) ;;
  bench)   flags=(-DCMAKE_BUILD_TYPE=Release -DRUNNER_BENCH=ON) ;;
  fuzz)    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNNER_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac

dir="$root/build/$config"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" "${launcher[@]}" >/dev/null
fi
cmake --build "$dir" -j "${RUNNER_JOBS:-$(nproc)}" ${1:+--target "$@"}
