#!/usr/bin/env bash
# Installs what is missing, builds and starts kelvora in the working folder var/ with the
# embedded SQLite database. Further arguments go to the program (MySQL settings, say:
# scripts/run.sh --db-type QMYSQL --db-host localhost --db-password ...).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KELVORA_BUILD_DIR:-$ROOT/build}

scripts/install-deps.sh
# Full debug information and no sanitizers for the program, even where a CI test run
# configured the folder. The libraries compile in batches: a first start builds from
# scratch, and batches cost about a quarter of the processor time of one source at a time.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_CI_BUILD=OFF -DKELVORA_UNITY_BUILD=ON \
  -DKELVORA_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" --target kelvora

mkdir -p "$ROOT/var"
cd "$ROOT/var"
exec "$BUILD/src/app/kelvora" --db-type QSQLITE --db-name kelvora.db "$@"
