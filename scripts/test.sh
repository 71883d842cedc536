#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the ThreadSanitizer and
# AddressSanitizer jobs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/build.sh" "$root/build"
# A test that fails once is run again (display and timing checks on a loaded
# machine); a second failure fails the run. Here the fuzz targets replay their
# seeds.
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --label-exclude 'timing' --repeat until-pass:2)

# The kernel, transport, patcher, built-in object and plug-in host tests again
# under ThreadSanitizer (locks, threads, console ring, freeing a plug-in while a
# block runs); only those programs are built. With fewer than 4 cores only the
# kernel's programs run there unless QOR_TSAN_ALL=1 (the rest would not fit
# CI's time).
tsan="$root/build-tsan"
tsan_programs=(qor_core_objects_tests qor_core_runtime_tests qor_core_files_tests)
tsan_all="${QOR_TSAN_ALL:-}"
[ -n "$tsan_all" ] || { [ "$jobs" -ge 4 ] && tsan_all=1 || tsan_all=0; }
if [ "$tsan_all" = 1 ]; then
  tsan_programs+=(qor_patcher_tests qor_internals_tests qor_itmlib_tests qor_midi_tests qor_pluginhost_tests
                  qor_toolwindows_tests)
else
  echo "ThreadSanitizer job on the kernel's programs only on $jobs cores (QOR_TSAN_ALL=1 runs them all)"
fi
[ -f "$tsan/build.ninja" ] || cmake -S "$root" -B "$tsan" -G Ninja -DQOR_TSAN=ON -DQOR_BUILD_BENCH=OFF
bash "$root/scripts/no_warnings.sh" cmake --build "$tsan" --parallel "$jobs" --target "${tsan_programs[@]}"
label_regex="^($(IFS='|'; echo "${tsan_programs[*]}"))\$"
(cd "$tsan" && ctest --output-on-failure --parallel "$jobs" --label-regex "$label_regex")

# The kernel, patcher and built-in object tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak checks (clang); a report fails the test.
# There the fuzz targets are libFuzzer programs over libraries with coverage
# counters, each run for QOR_FUZZ_SECONDS (15) from its seeds with one fixed
# seed of the fuzzer, so that a run finds the same as the last one
# (QOR_FUZZ_SEED=0: a new one); the edges each reached are listed after.
# A third tree doubles the build time, so with fewer than 4 cores it runs only
# when QOR_ASAN=1; QOR_ASAN=0 leaves it out anywhere.
asan_wanted="${QOR_ASAN:-}"
[ -n "$asan_wanted" ] || { [ "$jobs" -ge 4 ] && asan_wanted=1 || asan_wanted=0; }
if [ "$asan_wanted" = 1 ]; then
  asan="$root/build-asan"
  asan_programs=(qor_core_objects_tests qor_core_runtime_tests qor_core_files_tests qor_patcher_tests qor_internals_tests
                 qor_midi_tests)
  fuzz_programs=($(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//'))
  [ -f "$asan/build.ninja" ] ||
    CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DQOR_ASAN_UBSAN=ON -DQOR_BUILD_BENCH=OFF \
      -DQOR_FUZZ_SECONDS="${QOR_FUZZ_SECONDS:-15}" -DQOR_FUZZ_SEED="${QOR_FUZZ_SEED:-1}"
  bash "$root/scripts/no_warnings.sh" \
    cmake --build "$asan" --parallel "$jobs" --target "${asan_programs[@]}" "${fuzz_programs[@]}"
  label_regex="^($(IFS='|'; echo "${asan_programs[*]}")|fuzz)\$"
  (cd "$asan" && ctest --output-on-failure --parallel "$jobs" --label-regex "$label_regex")
  echo "Edges each fuzz target reached:"
  cat "$asan"/fuzz/*_fuzz.edges
else
  echo "AddressSanitizer job left out on $jobs cores (QOR_ASAN=1 runs it)"
fi
