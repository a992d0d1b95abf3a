#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway MariaDB server of its own and runs
# every test. The server lives in a temporary folder and is stopped on exit, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

# On CI the build carries line tables only as debug information (cheaper to compile and
# link) and compiles each library in batches (a build from scratch costs half); scripts/run.sh
# turns both off again for the user's program. The CI run is also built with AddressSanitizer
# and UndefinedBehaviorSanitizer, in a folder of its own (build-sanitize), so that switching
# between a CI run and a developer's run does not rebuild build/ with other flags each time.
# KELVORA_SANITIZE=OFF runs a CI build without the sanitizers (in build-ci).
CI_BUILD=OFF
case "${CI:-}" in true|1|yes|TRUE|True) CI_BUILD=ON ;; esac
SANITIZE=${KELVORA_SANITIZE:-$CI_BUILD}
if [ "$CI_BUILD" = ON ] && [ "$SANITIZE" = ON ]; then
  BUILD=${KELVORA_BUILD_DIR:-$ROOT/build-sanitize}
elif [ "$CI_BUILD" = ON ]; then
  BUILD=${KELVORA_BUILD_DIR:-$ROOT/build-ci}
else
  BUILD=${KELVORA_BUILD_DIR:-$ROOT/build}
fi

scripts/install-deps.sh

# A build folder configured from another checkout, or with another generator, would make
# CMake stop with an error about its cache: say so and configure it afresh.
FRESH=()
if [ -f "$BUILD/CMakeCache.txt" ]; then
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt")
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$BUILD/CMakeCache.txt")
  if [ "$(realpath -m "$home")" != "$(realpath "$ROOT")" ]; then
    echo "test.sh: $BUILD was configured from $home, not from $ROOT; configuring it afresh"
    FRESH=(--fresh)
  elif [ "$generator" != "Ninja" ]; then
    echo "test.sh: $BUILD was configured for '$generator', not Ninja; configuring it afresh"
    FRESH=(--fresh)
  fi
fi

start=$(date +%s)
cmake "${FRESH[@]}" -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELVORA_CI_BUILD=$CI_BUILD -DKELVORA_UNITY_BUILD=$CI_BUILD -DKELVORA_GROUP_TESTS=$CI_BUILD \
  -DKELVORA_SANITIZE=$SANITIZE >/dev/null
cmake --build "$BUILD"
built=$(date +%s)

# --- where the tests write -------------------------------------------------------------------
# The test server's data and the tests' own files (SQLite databases, logs, spool folders) go to
# memory when the machine has a RAM file system with room to spare: every commit of a test
# otherwise waits for the disk to sync, which made database tests four to eight times slower
# on a busy disk. Nothing a test checks depends on the data outliving the machine.
SCRATCH=/tmp
if [ -z "${KELVORA_TEST_ON_DISK:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  free_kb=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -n "$free_kb" ] && [ "$free_kb" -ge $((2 * 1024 * 1024)) ]; then SCRATCH=/dev/shm; fi
fi
echo "tests write to $SCRATCH"

# --- the test database server -------------------------------------------------------------
DBDIR=$(mktemp -d "$SCRATCH/kelvora-mariadb.XXXXXX")
TESTTMP=$(mktemp -d "$SCRATCH/kelvora-tests.XXXXXX")
MARIADB_PID=""
cleanup() {
  if [ -n "$MARIADB_PID" ] && kill -0 "$MARIADB_PID" 2>/dev/null; then
    kill "$MARIADB_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$MARIADB_PID" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$MARIADB_PID" 2>/dev/null || true
  fi
  rm -rf "$DBDIR" "$TESTTMP"
}
trap cleanup EXIT INT TERM

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

PORT=$(free_port)
SOCKET="$DBDIR/mysqld.sock"
mariadb-install-db --no-defaults --datadir="$DBDIR/data" --user="$(id -un)" \
  --auth-root-authentication-method=normal --skip-test-db >"$DBDIR/install.log" 2>&1
mariadbd --no-defaults --datadir="$DBDIR/data" --socket="$SOCKET" --port="$PORT" \
  --bind-address=127.0.0.1 --user="$(id -un)" --pid-file="$DBDIR/mysqld.pid" \
  --log-error="$DBDIR/error.log" --skip-log-bin --innodb-buffer-pool-size=64M \
  --innodb-flush-log-at-trx-commit=0 --max-connections=500 &
MARIADB_PID=$!
for _ in $(seq 150); do
  if mariadb-admin --no-defaults --socket="$SOCKET" -uroot ping >/dev/null 2>&1; then break; fi
  if ! kill -0 "$MARIADB_PID" 2>/dev/null; then cat "$DBDIR/error.log"; exit 1; fi
  sleep 0.2
done
# Reached over TCP as root without a password, from loopback only.
mariadb --no-defaults --socket="$SOCKET" -uroot -e "
  CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
  GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
  FLUSH PRIVILEGES;"
export KELVORA_TEST_MYSQL_HOST=127.0.0.1
export KELVORA_TEST_MYSQL_PORT=$PORT
export KELVORA_TEST_MYSQL_SOCKET=$SOCKET
export KELVORA_TEST_MYSQL_USER=root
export KELVORA_TEST_MYSQL_PASSWORD=
echo "test MariaDB server on 127.0.0.1:$PORT"

# --- the tests ----------------------------------------------------------------------------
# One job more than there are cores: held to two cores with as many jobs, the cores stood idle
# a fifth of the time while tests waited for their devices, servers and the database.
status=0
(cd "$BUILD" && TMPDIR=$TESTTMP ctest -j"$(( $(nproc) + 1 ))" --output-on-failure "$@") || status=$?
finished=$(date +%s)
echo "build wall time: $((built - start)) s, tests wall time: $((finished - built)) s"
scripts/build-stats.sh --line "$BUILD" || true
exit $status
