#!/usr/bin/env bash
# Plays the host app against each installed deliverable and prints what it saw.
# Usage: walkthrough.sh BUILD_DIR (the build that was installed; it holds the test tools)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: walkthrough.sh BUILD_DIR}
bin=apps/desktop/resources/bin

echo "== promptlink: a hook event answered by a host-app endpoint"
/usr/bin/python3 -B prompt-hook/testing/host_app.py --walkthrough "$bin/promptlink"

echo
echo "== KorvoApplicationIconPreferenceHelper and KorvoDockTilePlugin: the Dock tile follows a published projection"
bash tools/dock-host/walkthrough.sh "$bin" "$build"

echo
echo "== reachprobe, pastewell and alertgate, loaded by Node from $bin/"
node apps/desktop/native/walkthrough.mjs
