#!/usr/bin/env bash
# Runs the example batch: generates the synthetic image into a folder of the
# build, copies the parameter files and the batch list beside it and runs
# corvanta100 there. Usage: examples/run_example.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out="$build/example-run"
mkdir -p "$out"
cp "$here"/example.lst "$here"/*.par "$here"/blanked.txt "$out"/
cd "$out"
"$build/tools/make_example_scan" example.wai
status=0
"$build/driver/corvanta100" example.lst </dev/null || status=$?
echo
echo "Results are in $out:"
ls -1 "$out" | grep -E '\.(war|waj|wax)$' | sed 's/^/  /' || echo "  (no result file)"
echo "The engine's run listing of the last run is $out/CORVANTA17.OUT"
if [ "$status" -ne 0 ]; then
  echo "corvanta100 ended with exit status $status (see its messages above)" >&2
fi
exit "$status"
