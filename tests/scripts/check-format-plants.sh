#!/usr/bin/env bash
# The format check in a small repository of its own, whose main holds a file written against
# the house style: it passes a clean clone of main with and without a remote; a badly
# formatted line planted in a throwaway commit fails it, on a branch, landed on main itself,
# and left uncommitted, or in any commit after the one tagged as landed; a line elsewhere that
# nobody touched, or a file moved unchanged, never does.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=plants GIT_AUTHOR_EMAIL=plants@localhost \
  GIT_COMMITTER_NAME=plants GIT_COMMITTER_EMAIL=plants@localhost
unset KELVORA_FORMAT_BASE

fail() { echo "$*"; exit 1; }
passes() { (cd "$1" && scripts/check-format.sh >"$work/out" 2>&1) || fail "$2 failed the check: $(cat "$work/out")"; }
fails() {
  local status=0
  (cd "$1" && scripts/check-format.sh >"$work/out" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$2 gave $status, not 1: $(cat "$work/out")"
  grep -q "planted.cpp" "$work/out" || fail "$2 did not name the planted file: $(cat "$work/out")"
  if grep -q "legacy.cpp" "$work/out"; then fail "$2 reported an untouched file: $(cat "$work/out")"; fi
}
plant() { printf 'int planted(int a,int b){return a+b;}\n' >>"$1/src/planted.cpp"; }

repo=$work/repo
mkdir -p "$repo/scripts" "$repo/src"
cp "$here/.clang-format" "$repo/"
cp "$here/scripts/check-format.sh" "$repo/scripts/"
printf 'int planted(int a, int b)\n{\n    return a + b;\n}\n' >"$repo/src/planted.cpp"
# Older code in another form, long enough that a small edit after a move still reads as a move.
for n in 1 2 3 4 5 6 7 8; do printf 'int legacy%s( int a ) { return a; }\n' "$n"; done >"$repo/src/legacy.cpp"
git -C "$repo" init -q -b main
git -C "$repo" add -A
git -C "$repo" commit -q -m "The first commit"
(cd "$repo" && scripts/check-format.sh | grep -q "not checked") || fail "the first commit was not said to be unchecked"
echo '// more' >>"$repo/src/planted.cpp"
git -C "$repo" commit -q -am "A landed change in the house style"

passes "$repo" "main at a well formatted commit, without a remote"
git clone -q "$repo" "$work/clone"
passes "$work/clone" "a clean clone of main"

# A branch of the clone, against origin/main: committed, then also left uncommitted.
git -C "$work/clone" checkout -q -b topic
plant "$work/clone"
git -C "$work/clone" commit -q -am "Planted"
fails "$work/clone" "a planted line on a branch"
git -C "$work/clone" reset -q --hard origin/main
plant "$work/clone"
fails "$work/clone" "an uncommitted planted line"
git -C "$work/clone" checkout -q -- .
passes "$work/clone" "the branch with nothing changed"

# The planted line landed on main: the landed commit is checked against its parent.
plant "$repo"
git -C "$repo" commit -q -am "Planted on main"
fails "$repo" "a planted line landed on main"
git clone -q "$repo" "$work/landed"
fails "$work/landed" "a clean clone of main whose head planted a line"
(cd "$work/landed" && KELVORA_FORMAT_BASE=HEAD scripts/check-format.sh >/dev/null) \
  || fail "an explicit base at HEAD found lines to check"
status=0
(cd "$work/landed" && KELVORA_FORMAT_BASE=no-such-branch scripts/check-format.sh >/dev/null 2>&1) || status=$?
[ "$status" = 2 ] || fail "an unknown base gave $status, not 2"

# Commits after the one tagged "landed": a planted line in any of them fails, not only in
# the last; a clone that carries the tag sees the same.
git -C "$repo" tag landed HEAD^
echo '// a later commit' >>"$repo/src/other.cpp"
git -C "$repo" add src/other.cpp
git -C "$repo" commit -q -m "A later commit in the house style"
fails "$repo" "a planted line before the last commit since the landed tag"
git clone -q "$repo" "$work/tagged"
fails "$work/tagged" "a clean clone with the landed tag"
git -C "$repo" tag -f landed HEAD^
passes "$repo" "main whose planted line went through CI before the landed tag"

# A file moved keeps its form: only the lines edited on the way are checked.
git clone -q "$repo" "$work/moved"
git -C "$work/moved" checkout -q -b move
git -C "$work/moved" mv src/legacy.cpp src/moved.cpp
git -C "$work/moved" commit -q -m "Moved"
passes "$work/moved" "a badly formatted file moved unchanged"
printf '\n// Edited on the way.\nint moved(int a,int b){return a-b;}\n' >>"$work/moved/src/moved.cpp"
status=0
(cd "$work/moved" && scripts/check-format.sh >"$work/out" 2>&1) || status=$?
[ "$status" = 1 ] || fail "a line edited in a moved file gave $status, not 1: $(cat "$work/out")"
grep -q "int moved" "$work/out" || fail "the edited line of a moved file was not reported: $(cat "$work/out")"
if grep -q "^[-+]int legacy" "$work/out"; then fail "a moved file's old lines were reported: $(cat "$work/out")"; fi

# --fix formats the planted lines, and only them.
(cd "$work/landed" && git reset -q --soft HEAD^ && scripts/check-format.sh --fix >/dev/null)
git -C "$work/landed" diff --quiet HEAD -- src/legacy.cpp || fail "--fix touched an untouched file"
passes "$work/landed" "the planted line after --fix"
echo "the format check fails on planted lines and passes clean clones"
