#!/usr/bin/env bash
# Sets up, builds and runs the application on an example (examples/arith.qorpat
# unless another file is named): in windows on a display, else without; the
# example quits it.
# Only the application is built, with what it loads beside itself (the
# framework, the extension and MIDI driver bundles, its interface and init
# files); scripts/test.sh builds the rest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build" Qor
example="${1:-$root/examples/arith.qorpat}"
exec "$root/build/app/Qor" "$example"
