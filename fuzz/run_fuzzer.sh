#!/bin/sh
# Runs one libFuzzer target for ctest. Usage: run_fuzzer.sh FOUND LOG PROGRAM ARGS...
# FOUND, the folder of new inputs, is emptied first so that a run starts from
# the committed seeds alone (as on a fresh clone). libFuzzer's output goes to
# LOG. The edges and features the run reached, beside the target's edges at
# filing (edges_at_filing.txt), go to the standard output, to the end of LOG
# and to LOG with .edges in place of .log; a failed run prints the whole log.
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
line=$(sed -n "s|^#\([0-9]*\)[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\).*|$name: \2 edges, \3 features in \1 runs|p" "$log")
[ -n "$line" ] || exit 0
line=$(echo "$line" | awk -v filing="$(dirname "$0")/edges_at_filing.txt" '
  BEGIN { split("", at) }
  { name = $1; sub(":$", "", name); edges = $2
    while ((getline row < filing) > 0) if (row !~ /^#/) { split(row, f, " "); at[f[1]] = f[2] }
    # The ratio cut, not rounded, to a tenth: 9.96 is not shown as 10.0.
    if (name in at && at[name] > 0) printf "%s (%d at filing: %.1fx)\n", $0, at[name], int(edges * 10 / at[name]) / 10
    else print }')
echo "$line" >>"$log"
echo "$line" | tee "${log%.log}.edges"
