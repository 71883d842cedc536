#!/usr/bin/env bash
# Runs a build command and fails when the compiler warned about a file of the
# project (the toolkit's sources and system headers aside). Compiler output
# that ccache replays counts too, so a warning fails every build that meets it.
# Usage: no_warnings.sh COMMAND...   (QOR_WARNINGS=report: list them, pass)
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
warnings="$(grep -E ': warning: ' "$log" | grep -vE '^(/usr/|In file included from /usr/)' || true)"
[ -z "$warnings" ] && exit 0
echo "compiler warnings in the project's own code:"
echo "$warnings" | sort -u
[ "${QOR_WARNINGS:-fail}" = report ] && exit 0
exit 1
