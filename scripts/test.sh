#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, then the ThreadSanitizer and
# AddressSanitizer jobs, printing the wall time of each phase.
#
# With 4 cores or more: the normal tree with its benchmarks (each run once,
# briefly), a ThreadSanitizer tree of the kernel, transport, patcher, built-in
# object, MIDI, plug-in host and tool window programs (QOR_TSAN_ALL=0: the
# kernel's only), and an AddressSanitizer tree (QOR_ASAN=0 leaves it out).
# With fewer: the normal tree without benchmarks, the kernel's programs under
# ThreadSanitizer built inside it over its higher floors (QOR_TSAN_ALL=1: the
# separate tree instead), and no AddressSanitizer tree (QOR_ASAN=1 adds it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
small=0
[ "$jobs" -ge 4 ] || small=1

phase_times=()
report_times() {
  echo "== phase times"
  local line
  for line in "${phase_times[@]}"; do echo "   $line"; done
}
trap report_times EXIT
# timed NAME COMMAND...: runs COMMAND, noting its wall time under NAME.
timed() {
  local name="$1"; shift
  local start=$SECONDS status=0
  echo "== $name"
  "$@" || status=$?
  phase_times+=("$name: $((SECONDS - start)) s$([ "$status" -eq 0 ] || echo " (failed: $status)")")
  return "$status"
}
ctest_in() { (cd "$1" && shift && ctest --output-on-failure --parallel "$jobs" "$@"); }
build_in() { local dir="$1"; shift; bash "$root/scripts/no_warnings.sh" cmake --build "$dir" --parallel "$jobs" "$@"; }

timed "install" bash "$root/scripts/install-deps.sh"

# The normal tree. The kernel's ThreadSanitizer programs come into it on small
# machines, where a second tree of every library would not fit CI's time.
build="$root/build"
tsan_all="${QOR_TSAN_ALL:-}"
[ -n "$tsan_all" ] || { [ "$small" = 0 ] && tsan_all=1 || tsan_all=0; }
tsan_in_tree=OFF
if [ "$small" = 1 ] && [ "$tsan_all" = 0 ] && command -v ld.lld >/dev/null; then tsan_in_tree=ON; fi
bench=ON
[ "$small" = 0 ] || bench=OFF
# A phase's commands run where set -e does not reach (timed tests their
# status), so each one joins the next with &&.
normal_build() {
  cmake -S "$root" -B "$build" -G Ninja -DQOR_BUILD_BENCH="$bench" -DQOR_TSAN_KERNEL="$tsan_in_tree" >/dev/null &&
    build_in "$build"
}
timed "normal build" normal_build

tsan_programs=(qor_core_objects_tests qor_core_runtime_tests qor_core_files_tests)
if [ "$tsan_all" = 1 ]; then
  tsan_programs+=(qor_patcher_tests qor_internals_tests qor_itmlib_tests qor_midi_tests qor_pluginhost_tests
                  qor_toolwindows_tests)
else
  echo "ThreadSanitizer job on the kernel's programs only on $jobs cores (QOR_TSAN_ALL=1 runs them all)"
fi
if [ "$tsan_in_tree" = ON ]; then
  timed "thread-checker build" build_in "$build" --target "${tsan_programs[@]/%/_tsan}"
fi

# A test that fails once is run again (display and timing checks on a loaded
# machine); a second failure fails the run. Here the fuzz targets replay their
# seeds.
timed "normal tests" ctest_in "$build" --label-exclude '^timing$|_tsan$' --repeat until-pass:2

# Where they are built, every benchmark runs briefly: each must exit 0, have
# measured work and leave nothing in /tmp (a /tmp of its own where it can).
if [ "$bench" = ON ]; then
  private_tmp=0
  [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null && private_tmp=1
  timed "benchmarks" env QOR_BENCH_PRIVATE_TMP="$private_tmp" bash "$root/bench/run_all.sh" "$build"
fi

# The kernel, transport, patcher, built-in object and plug-in host tests again
# under ThreadSanitizer (locks, threads, console ring, freeing a plug-in while a
# block runs).
if [ "$tsan_in_tree" = ON ]; then
  timed "thread-checker tests" ctest_in "$build" --label-regex "^($(IFS='|'; echo "${tsan_programs[*]/%/_tsan}"))\$"
else
  tsan="$root/build-tsan"
  tsan_build() {
    { [ -f "$tsan/build.ninja" ] || cmake -S "$root" -B "$tsan" -G Ninja -DQOR_TSAN=ON -DQOR_BUILD_BENCH=OFF; } &&
      build_in "$tsan" --target "${tsan_programs[@]}"
  }
  timed "thread-checker build" tsan_build
  timed "thread-checker tests" ctest_in "$tsan" --label-regex "^($(IFS='|'; echo "${tsan_programs[*]}"))\$"
fi

# The kernel, patcher and built-in object tests under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak checks (clang); a report fails the test.
# There the fuzz targets are libFuzzer programs over libraries with coverage
# counters, each run for QOR_FUZZ_SECONDS (15) from its seeds with one fixed
# seed of the fuzzer, so that a run finds the same as the last one
# (QOR_FUZZ_SEED=0: a new one); the edges each reached are listed after.
asan_wanted="${QOR_ASAN:-}"
[ -n "$asan_wanted" ] || { [ "$small" = 0 ] && asan_wanted=1 || asan_wanted=0; }
if [ "$asan_wanted" = 1 ]; then
  asan="$root/build-asan"
  asan_programs=(qor_core_objects_tests qor_core_runtime_tests qor_core_files_tests qor_patcher_tests qor_internals_tests
                 qor_midi_tests)
  fuzz_programs=($(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//'))
  asan_build() {
    { [ -f "$asan/build.ninja" ] ||
        CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -G Ninja -DQOR_ASAN_UBSAN=ON -DQOR_BUILD_BENCH=OFF \
          -DQOR_FUZZ_SECONDS="${QOR_FUZZ_SECONDS:-15}" -DQOR_FUZZ_SEED="${QOR_FUZZ_SEED:-1}"; } &&
      build_in "$asan" --target "${asan_programs[@]}" "${fuzz_programs[@]}"
  }
  timed "address-checker build" asan_build
  label_regex="^($(IFS='|'; echo "${asan_programs[*]}")|fuzz)\$"
  timed "address-checker tests" ctest_in "$asan" --label-regex "$label_regex"
  echo "Edges each fuzz target reached:"
  cat "$asan"/fuzz/*_fuzz.edges
else
  echo "AddressSanitizer job left out on $jobs cores (QOR_ASAN=1 runs it)"
fi
