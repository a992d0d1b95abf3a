#!/usr/bin/env bash
# Checks the house style (.clang-format, clang-format 14) on the lines a change touches: the
# lines that differ between the merge base with the last landed main and the working tree.
# Older code keeps its form until someone edits it, so the tree is never reformatted whole.
#
#   scripts/check-format.sh        prints what clang-format would change; fails when anything
#   scripts/check-format.sh --fix  formats those lines in the working tree
#
# The base is the merge base of HEAD with the last landed main: origin/main, else the local
# branch main. When HEAD is already on that main (the CI's clean clone of main, whose HEAD is
# the landed commit) and nothing is left uncommitted, the landed commit itself is the change:
# the tag "landed" (the last commit CI passed) is the base, or without it the landed commit's
# first parent; so too without any main. $KELVORA_FORMAT_BASE (any commit,
# branch or tag) replaces main and is taken as it is. Files git does not track yet are not
# seen (git add -N them).
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

die() { echo "check-format: $*" >&2; exit 2; }

# Another version of clang-format breaks lines otherwise: only 14 is taken.
clang_format=""
for candidate in ${CLANG_FORMAT:-} clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    clang_format=$(command -v "$candidate")
    break
  fi
done
[ -n "$clang_format" ] || die "clang-format 14 is not installed (Debian: apt-get install clang-format)"
format_diff=""
for candidate in clang-format-diff-14 clang-format-diff; do
  if command -v "$candidate" >/dev/null; then
    format_diff=$(command -v "$candidate")
    break
  fi
done
[ -n "$format_diff" ] || die "clang-format-diff is not installed (Debian: apt-get install clang-format)"

if ! git rev-parse --verify --quiet HEAD >/dev/null 2>&1; then
  echo "check-format: not a git checkout with a commit: formatting not checked"
  exit 0
fi

commit_of() { git rev-parse --verify --quiet "$1^{commit}"; }

main=""
main_name=""
if [ -n "${KELVORA_FORMAT_BASE:-}" ]; then
  main=$(commit_of "$KELVORA_FORMAT_BASE") || die "KELVORA_FORMAT_BASE=$KELVORA_FORMAT_BASE names no commit"
  main_name=$KELVORA_FORMAT_BASE
else
  for ref in origin/main main; do
    if main=$(commit_of "$ref"); then
      main_name=$ref
      break
    fi
  done
fi

head=$(git rev-parse HEAD)
base=""
if [ -n "$main" ]; then
  base=$(git merge-base HEAD "$main") || die "HEAD and $main_name have no common history"
  described="the merge base with $main_name"
fi
if [ -z "$base" ] || { [ -z "${KELVORA_FORMAT_BASE:-}" ] && [ "$base" = "$head" ] && git diff --quiet HEAD --; }; then
  # On main itself the tag "landed" marks the last commit that went through CI: everything
  # after it is the change. Without the tag (a clone that left tags out), the landed
  # commit alone is.
  landed=$(commit_of refs/tags/landed) || landed=""
  if [ -n "$landed" ] && [ "$landed" != "$head" ] && git merge-base --is-ancestor "$landed" HEAD; then
    base=$landed
    described="the last landed main (tag landed)"
  elif ! base=$(commit_of HEAD^1); then
    echo "check-format: HEAD has no parent here (the first commit, or a shallow clone): formatting not checked"
    exit 0
  else
    described="the parent of HEAD"
  fi
fi

# The lines changed, renames followed: a file moved keeps its form, and only the lines
# edited on the way count (git-clang-format reads a moved file as new throughout).
changed() {
  git diff -M -U0 --no-color --diff-filter=AMR "$base" -- \
    '*.c' '*.h' '*.cc' '*.cpp' '*.cxx' '*.hpp'
}
args=(-p1 -binary "$clang_format" -style file -sort-includes)
status=0
if [ "$fix" = 1 ]; then
  changed | "$format_diff" "${args[@]}" -i || status=$?
  [ "$status" = 0 ] || die "clang-format-diff failed ($status)"
  exit 0
fi

# clang-format-diff exits with 0 whether or not it found anything: it prints the diff of
# what it would change and nothing else on its output.
out=$(changed | "$format_diff" "${args[@]}") || status=$?
[ "$status" = 0 ] || die "clang-format-diff failed ($status)"
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo "check-format: lines changed since $described ($(git rev-parse --short "$base")) differ from .clang-format;" \
    "scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "check-format: the lines changed since $described ($(git rev-parse --short "$base")) keep the house style"
