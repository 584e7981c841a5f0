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
echo "== hostsense: the machine report, plainly and with fake macOS tools naming a VMware guest"
/usr/bin/python3 -B identity-probe/testing/walkthrough.py "$bin/hostsense" "$build"

echo
echo "== chordwatch: both Command keys, played by a scripted input server in a private session"
session=$(mktemp -d)
XDG_RUNTIME_DIR=$session REZUZADI_PEEKAL_MONITOR_DEBUG=1 \
  "$build/tools/input-server/input-server" "$bin/chordwatch" --key CommandBothSides \
  <tools/input-server/walkthrough.script
rm -rf "$session"

echo
echo "== pressport, reachprobe, pastewell, alertgate, tavro_node_ext and pipdeck, loaded by Node from $bin/"
KORVO_TEST_CONTROL_ADDON="$(realpath "$build")/tests/control-addon/korvo_test_control.node" \
  node apps/desktop/native/walkthrough.mjs

echo
echo "== pipdeck and the computer-use app: a live presentation of another process on the panel"
bash tools/computer-use-app/walkthrough.sh "$bin" "$build"

echo
echo "== rtclog_uploader: an upload through a stand-in SDK framework, then a folder without it"
sdk=$(mktemp -d)
trap 'rm -rf "$sdk"' EXIT
mkdir "$sdk/ZeltRTCSdk.framework" "$sdk/empty"
cp "$build/rtclog-uploader/tests/librtclog_test_framework_working.so" "$sdk/ZeltRTCSdk.framework/ZeltRTCSdk"
# Runs the uploader with the framework's result set to $1 and the options that follow.
upload() {
  local status=0
  TEST_FRAMEWORK_RESULT=$1 "$bin/rtclog_uploader" "${@:2}" >"$sdk/received" 2>"$sdk/log" || status=$?
  sed 's/^/  log: /' "$sdk/log"
  if [ -s "$sdk/received" ]; then
    echo "  the framework received: $(tr '\0' '|' <"$sdk/received")"
  fi
  echo "  exit status: $status"
}
echo "- the framework's entry answers 7:"
upload 7 -action uploadLog -libp "$sdk" -apid app -akid key-id -akscrt s3cret -sectkn t0ken \
  -edpt https://127.0.0.1:9/upload -bukt logs -logp "$sdk/logs"
echo "- a folder without the framework:"
upload 7 -action uploadLog -libp "$sdk/empty"
