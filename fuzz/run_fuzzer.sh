#!/bin/sh
# Runs one libFuzzer target for ctest. Usage: run_fuzzer.sh FOUND LOG PROGRAM ARGS...
# FOUND, the folder of new inputs, is emptied first so that a run starts from
# the committed seeds alone (as on a fresh clone). libFuzzer's output goes to
# LOG. The edges and features the run reached go to the standard output and
# to LOG with .edges in place of .log; a failed run prints the whole log.
found=$1
log=$2
shift 2
rm -rf "$found" "${log%.log}.edges" && mkdir "$found" || exit 1
"$@" >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  exit "$status"
fi
name=$(basename "$1")
sed -n "s|^#\([0-9]*\)[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*|$name: \2 edges, \3 features in \1 runs|p" \
  "$log" | tee "${log%.log}.edges"
