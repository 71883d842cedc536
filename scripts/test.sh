#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the ThreadSanitizer job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --label-exclude 'fuzz|timing')

# The kernel, transport, patcher and built-in object tests again under ThreadSanitizer (locks, threads, console ring).
bash "$root/scripts/build.sh" "$root/build-tsan" -DQOR_TSAN=ON -DQOR_BUILD_BENCH=OFF
(cd "$root/build-tsan" && ctest --output-on-failure --parallel "$jobs" --label-regex '^qor_(core_objects|core_runtime|core_files|patcher|internals|itmlib)_tests$')
