#!/usr/bin/env bash
# Starts kelvora on a virtual X screen, on a fresh SQLite database seeded with an
# installation scenario, and saves a PNG of the screen once its window is drawn.
#   scripts/screenshot.sh [out.png] [scenario]      (defaults: docs/kelvora.png, kelvora)
# The pictures of the user's guide (docs/guide.md), each on its scenario with a few demonstration
# rows put into its own throwaway database (never into a shipped scenario; the rows are in
# tests/app/screenshot/):
#   scripts/screenshot.sh sales-screen [out.png]           (pos: a sale of four lines)
#   scripts/screenshot.sh document-browser [out.png]       (pos: the document browser with today's sales)
#   scripts/screenshot.sh access-administration [out.png]  (card holders and the cards of one)
#   scripts/screenshot.sh installer-scenario [out.png]     (the first start: the installer's scenarios)
#   scripts/screenshot.sh installer-configuration [out.png] (the chosen scenario's configuration form)
#   scripts/screenshot.sh sale [out.png]                   (pos: a sale with a discounted line, paid by card)
#   scripts/screenshot.sh payment [out.png]                (pos: the payments tab of that sale)
#   scripts/screenshot.sh fiscal-printer [out.png]         (pos: the fiscal printer's control panel)
#   scripts/screenshot.sh x-report [out.png]               (pos-demo: the X report's preview)
#   scripts/screenshot.sh fuel-sales [out.png]             (pos with a pump controller: the fuel sales screen)
#   scripts/screenshot.sh access-centre [out.png]          (the access centre's list of who is inside)
#   scripts/screenshot.sh guide                            (all of them, as docs/<mode>.png)
# KELVORA_SCREEN sets the screen size (default 1280x800).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KELVORA_BUILD_DIR:-$ROOT/build}
SCREEN=${KELVORA_SCREEN:-1280x800}
TOOL=$BUILD/tests/app/kelvora_screenshot

scripts/install-deps.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target kelvora kelvora_screenshot
mapfile -t MODES < <(QT_QPA_PLATFORM=offscreen "$TOOL" --list-modes)
if [ ${#MODES[@]} -eq 0 ]; then
  echo "screenshot: $TOOL lists no modes" >&2
  exit 1
fi

# take OUT [kelvora_screenshot arguments...]
take() {
  local out
  out=$(realpath -m "$1")
  shift
  mkdir -p "$(dirname "$out")"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${SCREEN}x24" \
    "$TOOL" --program "$BUILD/src/app/kelvora" --out "$out" "$@"
  echo "screenshot: $out"
}

is_mode() {
  local mode
  for mode in "${MODES[@]}"; do
    [ "$mode" = "$1" ] && return 0
  done
  return 1
}

if [ "${1:-}" = guide ]; then
  for mode in "${MODES[@]}"; do
    take "docs/$mode.png" --mode "$mode"
  done
elif [ $# -gt 0 ] && is_mode "$1"; then
  take "${2:-docs/$1.png}" --mode "$1"
else
  take "${1:-docs/kelvora.png}" --scenario "${2:-kelvora}"
fi
