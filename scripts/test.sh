#!/usr/bin/env bash
# The test command: set-up, debug build with sanitizers, every test through
# ctest, then a short run of every fuzz target (clang build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug --parallel "$(nproc)" "$@"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz --parallel "$(nproc)" "$@"
