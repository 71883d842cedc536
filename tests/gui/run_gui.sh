#!/usr/bin/env bash
# Runs a GUI test program on a virtual screen; the tools it needs must be there.
set -u
for tool in xvfb-run xdotool xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool"; exit 1; }
done
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
