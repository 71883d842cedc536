#!/usr/bin/env bash
# Installs what is missing, configures (once) and builds the named targets
# (every target when none is named). Usage: build.sh [build-dir] [target...]
# build.sh --asan [target...]: the application (or the named targets) with
# the address and undefined-behaviour checks (clang) in build-asan-app/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = --asan ]; then
  shift
  build="$root/build-asan-app"
  configure=(env CC=clang CXX=clang++ cmake -DQOR_ASAN_UBSAN=ON -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF
             -DQOR_BUILD_FUZZ=OFF)
  [ $# -gt 0 ] || set -- Qor
else
  build="${1:-$root/build}"
  shift || true
  configure=(cmake)
fi
bash "$root/scripts/install-deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  "${configure[@]}" -S "$root" -B "$build" -G Ninja
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
bash "$root/scripts/no_warnings.sh" cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
