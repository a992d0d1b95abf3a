#!/usr/bin/env bash
# Runs the fuzz targets for longer than CI does: each for the given seconds (default 60),
# from a fresh random seed, under the sanitizers when the build has them. An input that
# makes a target fail (a sanitizer report, a crash, a hang) is kept as
# tests/fuzz/found/<target>-<hash>; CI replays every kept input once the fault is mended.
#
#   scripts/fuzz.sh [seconds] [target...]      targets by name: tilde cardreaderhex datecs ...
#
# KELVORA_FUZZ_BUILD names the build folder (default: build-asan when it exists, else build).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=60
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
  SECONDS_EACH=$1
  shift
fi
BUILD=${KELVORA_FUZZ_BUILD:-}
if [ -z "$BUILD" ]; then
  if [ -d "$ROOT/build-asan" ]; then BUILD=$ROOT/build-asan; else BUILD=$ROOT/build; fi
fi
FOUND=$ROOT/tests/fuzz/found
mkdir -p "$FOUND"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
export TZ=${TZ:-Europe/Podgorica}

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for exe in "$BUILD"/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] && TARGETS+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi
if [ ${#TARGETS[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets in $BUILD/tests/fuzz; build them first" >&2
  exit 2
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
for target in "${TARGETS[@]}"; do
  exe=$BUILD/tests/fuzz/fuzz_$target
  if [ ! -x "$exe" ]; then
    echo "fuzz.sh: $exe is not built" >&2
    failed=1
    continue
  fi
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  current=$WORK/$target.current
  log=$WORK/$target.log
  echo "fuzz.sh: $target for ${SECONDS_EACH}s, seed $seed"
  # A hang is a failure too: the time-out leaves room for the slowest single input.
  timeout --signal=KILL $((SECONDS_EACH + 60)) \
    "$exe" --seconds "$SECONDS_EACH" --seed "$seed" --current "$current" >"$log" 2>&1
  status=$?
  if [ $status -eq 0 ]; then
    tail -n 1 "$log"
    continue
  fi
  failed=1
  # The target makes the file at its first input: none means it failed while recording seeds.
  if [ -f "$current" ]; then
    hash=$(sha1sum "$current" | cut -c1-12)
    kept=$FOUND/$target-$hash
    mv "$current" "$kept"
    echo "fuzz.sh: $target failed (exit $status); input kept as ${kept#$ROOT/}"
  else
    echo "fuzz.sh: $target failed (exit $status) before its first input"
  fi
  tail -n 40 "$log"
done
exit $failed
