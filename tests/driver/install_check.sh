#!/usr/bin/env bash
# The driver finds its libraries through its own run path only, built or
# installed: every run path entry is absolute or relative to $ORIGIN (an
# empty entry would search the current folder), and libraries planted in the
# folder it runs in are not loaded. Installs the build into a scratch prefix.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

check_run_path() {  # check_run_path <program>
  local entries
  entries=$(readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
  [ -n "$entries" ] || { echo "$1: no run path"; exit 1; }
  # A trailing ':' is an empty last entry; read would drop it.
  case "$entries" in *: | :* | *::*) echo "$1: empty run path entry in '$entries'"; exit 1 ;; esac
  local IFS=:
  for e in $entries; do
    case "$e" in
      '$ORIGIN' | '$ORIGIN/'* | /*) ;;
      *) echo "$1: run path entry '$e' is neither absolute nor \$ORIGIN-relative"; exit 1 ;;
    esac
  done
  echo "$1: run path $entries"
}

run_in_data_folder() {  # run_in_data_folder <program>
  local data=$prefix/data
  rm -rf "$data"
  mkdir "$data"
  : > "$data/empty.lst"
  # Stand-ins for the program's libraries among the user's files: the loader
  # refuses a file that is not a library, so the program would not start.
  for lib in libcorvanta17.so libstdc++.so.6 libm.so.6 libgcc_s.so.1 libc.so.6; do
    echo "not a library" > "$data/$lib"
  done
  local out status=0
  out=$(cd "$data" && env -u LD_LIBRARY_PATH "$1" empty.lst </dev/null) || status=$?
  # A list without runs ends with status 3: the program ran to its end.
  [ "$status" -eq 3 ] || { echo "$1: exit status $status"; exit 1; }
  echo "$out" | grep -qx " end batch run" || { echo "$1: unexpected output: $out"; exit 1; }
}

check_run_path "$build/driver/corvanta100"
run_in_data_folder "$build/driver/corvanta100"

cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/lib/libcorvanta17.so"
check_run_path "$prefix/bin/corvanta100"
run_in_data_folder "$prefix/bin/corvanta100"
echo "built and installed driver find their libraries only through their run path"
