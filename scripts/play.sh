#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
if [ -x "$root/build/release/game" ]; then
  exec "$root/build/release/game" "$@"
fi
exec "$root/build/release/runner" "$@"
