#!/usr/bin/env bash
# Sets up, builds and runs the application on an example (unless another file
# is named, examples/headless/arith.qorpat, which quits it): in windows on a
# display, else without.
# Only the application is built, with what it loads beside itself (the
# framework, the extension and MIDI driver bundles, its interface and init
# files); scripts/test.sh builds the rest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build" Qor
example="${1:-$root/examples/headless/arith.qorpat}"
exec "$root/build/app/Qor" "$example"
