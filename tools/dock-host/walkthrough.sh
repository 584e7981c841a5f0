#!/usr/bin/env bash
# Shows the Dock tile following the icon projections the host app publishes: lays out an
# application bundle from the installed app folder, starts the Dock stand-in on its
# plug-in, runs the publisher, and prints the PNG file of every tile display.
# Usage: walkthrough.sh APP_BIN BUILD_DIR (the installed app folder; the build holding dock-host)
set -euo pipefail
app_bin=$(realpath "${1:?usage: walkthrough.sh APP_BIN BUILD_DIR}")
build=$(realpath "${2:?usage: walkthrough.sh APP_BIN BUILD_DIR}")
exec /usr/bin/python3 -B "$(dirname "$0")/testing/dock_session.py" \
  --walkthrough "$app_bin" --dock-host "$build/tools/dock-host/dock-host"
