#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the ThreadSanitizer and
# AddressSanitizer jobs.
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

# The kernel, patcher and built-in object tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak checks (clang); a report fails the test.
asan="$root/build-asan"
asan_programs=(qor_core_objects_tests qor_core_runtime_tests qor_core_files_tests qor_patcher_tests qor_internals_tests)
[ -f "$asan/build.ninja" ] ||
  CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DQOR_ASAN_UBSAN=ON -DQOR_BUILD_BENCH=OFF
cmake --build "$asan" --parallel "$jobs" --target "${asan_programs[@]}"
label_regex="^($(IFS='|'; echo "${asan_programs[*]}"))\$"
(cd "$asan" && ctest --output-on-failure --parallel "$jobs" --label-regex "$label_regex")
