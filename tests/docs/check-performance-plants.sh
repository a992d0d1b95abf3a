#!/usr/bin/env bash
# The check of the table of current figures, tried on a copy of the benchmarks and of
# docs/performance.md with the faults it must find planted: a benchmark that no longer prints
# a row the table reads, a row name the benchmark never printed, a benchmark that is not
# built, and a measured figure without its commit. The copy as it is passes.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check=$here/tests/docs/check-performance.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }
fresh() {
  rm -rf "$work/root"
  mkdir -p "$work/root/docs"
  cp -r "$here/bench" "$work/root/"
  cp "$here/docs/performance.md" "$work/root/docs/"
}
passes() { "$check" --root "$work/root" >"$work/out" 2>&1 || fail "$1 failed the check: $(cat "$work/out")"; }
fails() {
  local status=0
  "$check" --root "$work/root" >"$work/out" 2>&1 || status=$?
  [ "$status" = 1 ] || fail "$1 gave $status, not 1: $(cat "$work/out")"
  grep -qF "$2" "$work/out" || fail "$1 did not say \"$2\": $(cat "$work/out")"
}
# plant FILE SED-EXPRESSION: the file changed, or the plant itself is stale.
plant() {
  cp "$work/root/$1" "$work/before"
  sed -i "$2" "$work/root/$1"
  ! cmp -s "$work/before" "$work/root/$1" || fail "the plant '$2' changed nothing in $1"
}

fresh
passes "the copy as it is"

plant bench/bench_core.cpp 's/plain fwrite %/plain write %/'
fails "bench_core no longer printing its logging row" 'bench_core no longer prints: plain fwrite'

fresh
plant bench/bench_growth.cpp 's/\\"Stanje artikala\\": open the window/the stock window/'
fails "bench_growth no longer printing its stock window row" 'bench_growth no longer prints: "Stanje artikala": open the window'

fresh
plant docs/performance.md 's/`invoke: call text`/`invoke: a call text`/'
fails "a row name bench_core never printed" 'bench_core no longer prints: invoke: a call text'

fresh
plant docs/performance.md 's|`build/bench/bench_startup`|`build/bench/bench_start`|'
fails "a benchmark that is not built" 'bench_start is not a benchmark'

fresh
plant docs/performance.md 's/| 55dfd3e |/| |/'
fails "a measured figure without its commit" 'no commit it was measured at'
echo "the table's check found every planted fault"
