#!/usr/bin/env bash
# Sets up, builds and runs the application without a display on an example
# (examples/arith.qorpat unless another file is named); the example quits it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build"
example="${1:-$root/examples/arith.qorpat}"
exec env -u DISPLAY "$root/build/app/Qor" "$example"
