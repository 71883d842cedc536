#!/usr/bin/env bash
# Sets up, builds and runs the application without a display on an example
# (examples/hello.txt unless another file is named); the example quits it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
example="${1:-$root/examples/hello.txt}"
exec env -u DISPLAY "$root/build/app/Qor" "$example"
