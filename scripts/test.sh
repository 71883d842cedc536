#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the ThreadSanitizer job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --label-exclude 'fuzz|timing')

# The kernel, transport, patcher and built-in object tests again under
# ThreadSanitizer (locks, threads, console ring); only those programs are built.
tsan="$root/build-tsan"
tsan_programs=(qor_core_objects_tests qor_core_runtime_tests qor_core_files_tests qor_patcher_tests qor_internals_tests
               qor_itmlib_tests)
[ -f "$tsan/build.ninja" ] || cmake -S "$root" -B "$tsan" -G Ninja -DQOR_TSAN=ON -DQOR_BUILD_BENCH=OFF
cmake --build "$tsan" --parallel "$jobs" --target "${tsan_programs[@]}"
label_regex="^($(IFS='|'; echo "${tsan_programs[*]}"))\$"
(cd "$tsan" && ctest --output-on-failure --parallel "$jobs" --label-regex "$label_regex")
