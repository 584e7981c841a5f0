#!/usr/bin/env bash
# Runs every fuzz target (or those named) for a while, each with its committed
# corpus, JOBS targets at a time, and prints each one's final figures. What a
# run finds is left in build/fuzz/findings/<target>/: once mended, a crash input
# goes into the target's corpus as a regression case.
# Usage: fuzz.sh [-t SECONDS_PER_TARGET] [-j JOBS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
jobs=1
while getopts "t:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: fuzz.sh [-t SECONDS_PER_TARGET] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

run_one() {
  local binary=$1 corpus=$2 name findings
  name=$(basename "$binary")
  findings=build/fuzz/findings/$name
  mkdir -p "$findings/new"
  # The malloc limit is KORVO_FUZZ_MALLOC_LIMIT_MB of cmake/fuzz.cmake.
  if "$binary" -max_total_time="$seconds" -print_final_stats=1 -malloc_limit_mb=512 -artifact_prefix="$findings/" \
      "$findings/new" "$corpus" >"$findings/log" 2>&1; then
    verdict="nothing found"
  else
    verdict="FAILED, see $findings/log"
  fi
  printf '%s: %s, %s runs, %s exec/s\n' "$name" "$verdict" \
    "$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log")" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$findings/log")"
  [ "$verdict" = "nothing found" ]
}

status=0
running=0
while IFS== read -r binary corpus; do
  [ -n "$binary" ] || continue
  if (($#)) && [[ " $* " != *" $(basename "$binary") "* ]]; then continue; fi
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$binary" "$corpus" &
  running=$((running + 1))
done <build/fuzz/fuzz_targets.txt
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
