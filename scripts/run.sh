#!/usr/bin/env bash
# Installs what is missing, builds and starts kelvora in the working folder var/ with the
# embedded SQLite database. Further arguments go to the program (MySQL settings, say:
# scripts/run.sh --db-type QMYSQL --db-host localhost --db-password ...).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${KELVORA_BUILD_DIR:-$ROOT/build}

scripts/install-deps.sh

# A build folder configured from another checkout (a copied or moved clone), or with another
# generator, would make CMake stop with an error about its cache: say so and configure it
# afresh, as scripts/test.sh does.
FRESH=()
if [ -f "$BUILD/CMakeCache.txt" ]; then
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt")
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$BUILD/CMakeCache.txt")
  if [ "$(realpath -m "$home")" != "$(realpath "$ROOT")" ]; then
    echo "run.sh: $BUILD was configured from $home, not from $ROOT; configuring it afresh"
    FRESH=(--fresh)
  elif [ "$generator" != "Ninja" ]; then
    echo "run.sh: $BUILD was configured for '$generator', not Ninja; configuring it afresh"
    FRESH=(--fresh)
  fi
fi

# Full debug information and no sanitizers for the program, even where a CI test run
# configured the folder. The libraries compile in batches: a first start builds from
# scratch, and batches cost about a quarter of the processor time of one source at a time.
cmake "${FRESH[@]}" -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORA_CI_BUILD=OFF -DKELVORA_UNITY_BUILD=ON \
  -DKELVORA_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" --target kelvora

mkdir -p "$ROOT/var"
cd "$ROOT/var"
exec "$BUILD/src/app/kelvora" --db-type QSQLITE --db-name kelvora.db "$@"
