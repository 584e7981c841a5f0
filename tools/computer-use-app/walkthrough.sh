#!/usr/bin/env bash
# Shows a live presentation of the computer-use app on pipdeck's panel: runs
# the stand-in app beside Node loading the installed addon, and prints the
# rendezvous, the panel and card frames, and what the app's death takes away.
# Usage: walkthrough.sh APP_BIN BUILD_DIR (the installed app folder; the build holding the tools)
set -euo pipefail
app_bin=$(realpath "${1:?usage: walkthrough.sh APP_BIN BUILD_DIR}")
build=$(realpath "${2:?usage: walkthrough.sh APP_BIN BUILD_DIR}")
exec node "$(dirname "$0")/testing/walkthrough.mjs" "$app_bin" \
  "$build/tools/computer-use-app/computer-use-app" "$build/tests/control-addon/korvo_test_control.node"
