#!/usr/bin/env bash
# Starts the project's simulator of a fiscal printer on the pseudo terminal of a port the
# program opened under a "COM" name (the scenarios' default COM1), for a till without a
# printer: scripts/printer-simulator.sh [driver] [port name]. The program writes the name of
# the terminal's other end to var/<port name>.pty when it opens the port, so start the
# program first. Like a printer plugged in late, the simulator drops what the program wrote
# to the port before it attached (a deposit sent to an empty line is never booked), and
# carries out only what comes after. Only the Datecs family is simulated (FP550, FP700, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KELVORA_BUILD_DIR:-$ROOT/build}
DRIVER=${1:-datecs}
PORT=${2:-COM1}

case "$DRIVER" in
  datecs|FP*|DP*) DRIVER=datecs ;;
  *) echo "printer-simulator.sh: no simulator of '$DRIVER'; only datecs (FP550, FP700, ...)" >&2; exit 2 ;;
esac
NAMED="$ROOT/var/$PORT.pty"
if [ ! -s "$NAMED" ]; then
  echo "printer-simulator.sh: $NAMED is missing: start the program (scripts/run.sh) with the port on $PORT first" >&2
  exit 1
fi
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  echo "printer-simulator.sh: $BUILD is not configured: run scripts/run.sh once first" >&2
  exit 1
fi
cmake --build "$BUILD" --target kelvora_printer_simulator
exec "$BUILD/tests/support/kelvora_printer_simulator" "$DRIVER" "$(head -n 1 "$NAMED")"
