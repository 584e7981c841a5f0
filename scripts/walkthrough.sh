#!/usr/bin/env bash
# Plays the host app against each built deliverable and prints what it saw.
# Usage: walkthrough.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: walkthrough.sh BUILD_DIR}

echo "== promptlink: a hook event answered by a host-app endpoint"
/usr/bin/python3 -B prompt-hook/testing/host_app.py --walkthrough "$build/prompt-hook/promptlink"

echo
echo "== KorvoApplicationIconPreferenceHelper and KorvoDockTilePlugin: the Dock tile follows a published projection"
bash tools/dock-host/walkthrough.sh "$build"

echo
echo "== reachprobe, pastewell and alertgate, loaded by Node from apps/desktop/resources/bin/"
node apps/desktop/native/walkthrough.mjs
