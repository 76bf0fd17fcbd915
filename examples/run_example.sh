#!/usr/bin/env bash
# Runs the main job on the example data, from the build folder given.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out="$build/example-run"
mkdir -p "$out"
cd "$out"
"$build/tools/engine_example" || true
echo "Results are in $out"
