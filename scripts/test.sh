#!/usr/bin/env bash
# The test command: set-up, debug build with sanitizers, every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug --parallel "$(nproc)" "$@"
