#!/usr/bin/env bash
# compare_example.sh <reference build> <other build> [runner...]
# Runs the example batch with the example tool and the driver of each build,
# those of the other build through the runner when one is given (such as
# qemu-aarch64 for an arm64 build), and compares what they wrote: the image,
# the sinusoid and breakout picks byte for byte; the filtered image byte for
# byte, or else value by value, each within one unit of its last printed
# digit or 1e-6 of the image's largest magnitude, whichever is larger, as the
# C library's functions may round differently on another processor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
ref=$(cd "$1" && pwd)
other=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Set, it also keeps the driver from starting itself once more, which a
# runner such as qemu-user does not follow.
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-passive}

run_example() {  # run_example <folder> <build> [runner...]
  local dir=$1 build=$2
  shift 2
  mkdir -p "$dir"
  cp "$top"/examples/example.lst "$top"/examples/*.par "$top"/examples/blanked.txt "$dir"/
  local status=0
  (cd "$dir" && "$@" "$build/tools/make_example_scan" example.wai >/dev/null &&
    "$@" "$build/driver/corvanta100" example.lst </dev/null >stdout.txt 2>stderr.txt) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "example batch of $build ended with status $status:" >&2
    cat "$dir/stderr.txt" >&2 2>/dev/null || true
    exit 1
  fi
}

run_example "$work/ref" "$ref"
run_example "$work/other" "$other" "$@"

failed=0
for f in example.wai example+sinusoid.war example+breakout.waj; do
  if ! cmp -s "$work/ref/$f" "$work/other/$f"; then
    echo "$f differs between $ref and $other" >&2
    diff "$work/ref/$f" "$work/other/$f" | head -20 >&2 || true
    failed=1
  fi
done

wax=example+filter.wax
if cmp -s "$work/ref/$wax" "$work/other/$wax"; then
  echo "$wax: the same bytes"
else
  # Two passes over the reference (its largest magnitude, then the values
  # beside those of the other file); header lines and depths are compared
  # as text.
  awk -F, -v other="$work/other/$wax" '
    function unit(s,   m, e, p) {  # one unit of the last digit printed in s
      sub(/^ *[-+]?/, "", s)
      e = 0
      p = match(s, /[eE]/)
      if (p > 0) { e = substr(s, p + 1) + 0; m = substr(s, 1, p - 1) } else m = s
      p = index(m, ".")
      return 10 ^ (e - (p > 0 ? length(m) - p : 0))
    }
    function abs(x) { return x < 0 ? -x : x }
    FNR == NR {
      if (FNR > 2)
        for (i = 2; i <= NF; i++) if ($i != "" && abs($i + 0) > largest) largest = abs($i + 0)
      next
    }
    {
      if ((getline line < other) <= 0) { print "the other file ends at line " FNR; bad++; exit }
      if (line == $0) next
      n = split(line, o, ",")
      if (FNR <= 2 || n != NF || o[1] != $1) { print "line " FNR " differs"; bad++; next }
      differing_lines++
      for (i = 2; i <= NF; i++) {
        if ($i == o[i]) continue
        differing++
        allowed = unit($i) > unit(o[i]) ? unit($i) : unit(o[i])
        if (allowed < 1e-6 * largest) allowed = 1e-6 * largest
        allowed *= 1 + 1e-9  # room for the rounding of the decimals read
        d = abs(($i + 0) - (o[i] + 0))
        here = "line " FNR " value " i - 1 ": " $i " against " o[i]
        if (d > allowed) { print here; bad++ }
        if (d / allowed > worst) { worst = d / allowed; where = here }
      }
    }
    END {
      if ((getline line < other) > 0) { print "the other file has more lines"; bad++ }
      printf "%d values on %d lines differ; the furthest, %s, is %.2f of the allowance\n",
        differing, differing_lines, where, worst
      exit (bad > 0)
    }' "$work/ref/$wax" "$work/ref/$wax" >&2 || failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "the example results of $other differ from those of $ref" >&2
  exit 1
fi
echo "the example results of $other agree with those of $ref"
