#!/usr/bin/env bash
# The main job: set-up, release build of every deliverable, then a walkthrough
# that plays the host app against each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release
cmake --build --preset release
cmake --install build/release --prefix "$PWD" --component app
# Only the installed copies run from here on.
bash scripts/walkthrough.sh build/release
