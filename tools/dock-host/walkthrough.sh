#!/usr/bin/env bash
# Shows the Dock tile following the icon projections the host app publishes: lays out an
# application bundle, starts the Dock stand-in on its plug-in, runs the publisher, and
# prints the PNG file of every tile display.
# Usage: walkthrough.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: walkthrough.sh BUILD_DIR}")
exec /usr/bin/python3 -B "$(dirname "$0")/testing/dock_session.py" --walkthrough "$build"
