#!/usr/bin/env bash
# Sets up, builds and runs the application on an example patcher, without a display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
example="${1:-}"
if [ -n "$example" ]; then
  exec env -u DISPLAY "$root/build/app/Qor" "$example"
fi
exec env -u DISPLAY "$root/build/app/Qor"
