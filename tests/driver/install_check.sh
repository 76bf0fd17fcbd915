#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed driver on
# an empty batch: it must find the engine library through its own run path.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir "$prefix/run"
cd "$prefix/run"
: > empty.lst
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/corvanta100" empty.lst </dev/null)
echo "$out" | grep -qx " end batch run" || { echo "unexpected output: $out"; exit 1; }
test -f "$prefix/lib/libcorvanta17.so"
echo "installed driver runs from $prefix/bin"
