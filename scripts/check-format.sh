#!/usr/bin/env bash
# Checks that every C++ line changed since the layout rules came in (.clang-format)
# follows them. Lines older than the rules are left as their authors wrote them, so
# a change never drowns in layout-only edits of code it does not touch.
#   scripts/check-format.sh          check; exit 1 and show the needed changes
#   scripts/check-format.sh --fix    rewrite the changed lines in the work tree
# Exit 77 (skipped) where the history is missing (a shallow clone, a tarball).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v git-clang-format >/dev/null || ! git rev-parse --git-dir >/dev/null 2>&1; then
    echo "check-format: git or git-clang-format missing" >&2
    exit 77
fi
base=$(git log --diff-filter=A --format=%H -- .clang-format | tail -n 1)
if [ -z "$base" ] || [ "$(git rev-parse --is-shallow-repository)" = true ]; then
    echo "check-format: the commit that brought .clang-format is not in this history" >&2
    exit 77
fi

exts=cpp,h
if [ "${1:-}" = "--fix" ]; then
    git clang-format --quiet --extensions "$exts" "$base" -- src tests bench demo fuzz testserver manual || true
    exit 0
fi
out=$(git clang-format --diff --extensions "$exts" "$base" -- src tests bench demo fuzz testserver manual || true)
case "$out" in
    ""|"no modified files to format"|"clang-format did not modify any files") echo "check-format: every changed line follows .clang-format"; exit 0 ;;
esac
printf '%s\n' "$out"
echo "check-format: these changed lines do not follow .clang-format (fix: scripts/check-format.sh --fix)" >&2
exit 1
