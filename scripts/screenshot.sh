#!/usr/bin/env bash
# Starts kelvora on a virtual X screen, on a fresh SQLite database seeded with an
# installation scenario, and saves a PNG of the screen once its window is drawn.
#   scripts/screenshot.sh [out.png] [scenario]      (defaults: docs/kelvora.png, kelvora)
# KELVORA_SCREEN sets the screen size (default 1280x800).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KELVORA_BUILD_DIR:-$ROOT/build}
OUT=$(realpath -m "${1:-docs/kelvora.png}")
SCENARIO=${2:-kelvora}
SCREEN=${KELVORA_SCREEN:-1280x800}

scripts/install-deps.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target kelvora kelvora_screenshot

mkdir -p "$(dirname "$OUT")"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${SCREEN}x24" \
  "$BUILD/tests/app/kelvora_screenshot" --program "$BUILD/src/app/kelvora" --scenario "$SCENARIO" --out "$OUT"
echo "screenshot: $OUT"
