#!/usr/bin/env bash
# scripts/check-format in a tree without a repository of its own (a release
# archive, here unpacked inside another repository), on a small tree: a
# source that differs is named, build/ is not looked at, and a tree without
# sources fails rather than passing unchecked.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if command -v git >/dev/null; then git init -q "$work"; fi
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/lib" "$tree/build/deps"
cp "$root/scripts/check-format" "$tree/scripts/"
cp "$root/.clang-format" "$tree/"
printf 'int f();\n' >"$tree/lib/good.h"
printf 'int  g( ) ;\n' >"$tree/lib/bad.cpp"
printf 'int  h( ) ;\n' >"$tree/build/deps/vendor.c"  # a dependency's source, not ours

out=$("$tree/scripts/check-format" 2>&1) && fail "a source that differs passed: $out"
grep -q 'lib/bad\.cpp' <<<"$out" || fail "the source that differs is not named: $out"
grep -q 'vendor\.c' <<<"$out" && fail "build/ was checked: $out"

clang-format-14 -i "$tree/lib/bad.cpp"
out=$("$tree/scripts/check-format" 2>&1) || fail "a formatted tree failed: $out"

rm "$tree/lib/"*
out=$("$tree/scripts/check-format" 2>&1) && fail "a tree without sources passed: $out"
echo "check-format: ok without a repository"
