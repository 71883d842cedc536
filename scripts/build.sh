#!/usr/bin/env bash
# Installs what is missing, configures (once) and builds the named targets
# (every target when none is named). Usage: build.sh [build-dir] [target...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
bash "$root/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
bash "$root/scripts/no_warnings.sh" cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
