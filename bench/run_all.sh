#!/usr/bin/env bash
# Runs every benchmark program of a build (and the *_vs_python.sh scripts over
# it, one round each) under xvfb-run -a, one at a time, with a short minimum
# time. Builds nothing. Each passes when it exits 0 and leaves no new entry
# in /tmp (listings before and after it are compared; an entry another
# process made and removed meanwhile is not counted). Prints one line a
# program and a summary; exits 1 when any failed. Logs go to
# <build-dir>/bench/run_all/, or QOR_BENCH_LOGS.
# Usage: run_all.sh [build-dir]
# QOR_BENCH_MIN_TIME (seconds, default 0.01), QOR_BENCH_TIMEOUT (seconds a
# program, default 900), QOR_BENCH_FILTER (a regular expression naming the
# programs to run, default all). On a machine where other processes use /tmp
# too, QOR_BENCH_PRIVATE_TMP=1 runs it all in a mount and network namespace
# of its own (unshare; root or user namespaces) with an empty /tmp, so that
# only the benchmarks' files are seen.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
if [ "${QOR_BENCH_PRIVATE_TMP:-0}" = 1 ]; then
  export QOR_BENCH_PRIVATE_TMP=2
  # A build folder under /tmp is bound back into the empty /tmp at its place.
  exec unshare -mn bash -c 'set -e; keep=""
    case "$1" in /tmp/*) keep="$(mktemp -d /dev/shm/qor-bench.XXXXXX)"; mount --bind "$1" "$keep" ;; esac
    ip link set lo up; mount -t tmpfs tmpfs /tmp; chmod 1777 /tmp; mkdir -m 1777 /tmp/.X11-unix
    if [ -n "$keep" ]; then mkdir -p "$1"; mount --bind "$keep" "$1"; umount "$keep"; rmdir "$keep"; fi
    exec bash "$0" "$1"' "$0" "$build"
fi
min_time="${QOR_BENCH_MIN_TIME:-0.01}"
limit="${QOR_BENCH_TIMEOUT:-900}"
filter="${QOR_BENCH_FILTER:-.}"
logs="${QOR_BENCH_LOGS:-$build/bench/run_all}"
mkdir -p "$logs"
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 2; }

programs=()
for p in "$build"/bench/*_bench "$root"/bench/*_vs_python.sh; do
  [ -x "$p" ] && [[ "$(basename "$p")" =~ $filter ]] && programs+=("$p")
done
[ ${#programs[@]} -gt 0 ] || { echo "no benchmark programs in $build/bench: build with -DQOR_BUILD_BENCH=ON" >&2; exit 2; }

tmp_listing() { ls -A /tmp | sort; }

passed=0
failed=()
start_all=$SECONDS
for p in "${programs[@]}"; do
  name="$(basename "$p" .sh)"
  before="$(tmp_listing)"
  start=$SECONDS
  if [[ "$p" == *.sh ]]; then
    timeout "$limit" xvfb-run -a bash "$p" "$build" 1 >"$logs/$name.log" 2>&1
  else
    timeout "$limit" xvfb-run -a "$p" --benchmark_min_time="$min_time" >"$logs/$name.log" 2>&1
  fi
  status=$?
  took=$((SECONDS - start))
  new="$(comm -13 <(echo "$before") <(tmp_listing))"
  if [ -n "$new" ]; then
    sleep 1
    new="$(comm -13 <(echo "$before") <(tmp_listing))"
  fi
  problems=""
  [ $status -eq 124 ] && problems="timed out after ${limit} s"
  [ $status -ne 0 ] && [ $status -ne 124 ] && problems="exit $status"
  [ -n "$new" ] && problems="${problems:+$problems; }left in /tmp: $(echo $new)"
  if [ -z "$problems" ]; then
    passed=$((passed + 1))
    printf '%-36s ok    %4d s\n' "$name" "$took"
  else
    failed+=("$name: $problems")
    printf '%-36s FAIL  %4d s  %s\n' "$name" "$took" "$problems"
    grep -m3 "ERROR OCCURRED" "$logs/$name.log" | sed 's/^/    /'
  fi
done

echo
echo "$passed of ${#programs[@]} benchmark programs passed in $((SECONDS - start_all)) s (logs: $logs)"
for f in "${failed[@]}"; do echo "  FAIL $f"; done
[ ${#failed[@]} -eq 0 ]
