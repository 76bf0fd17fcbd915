#!/usr/bin/env bash
# The start-up window starts the driver of the installation folder chosen
# when configuring; choosing another install prefix later must reach it too,
# and an explicit setting must still win.
set -euo pipefail
source_dir=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
configure() {
  cmake -S "$source_dir" -B "$build" -G Ninja -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF "$@" >/dev/null
}
expect() {  # expect <definition>: the start-up window is compiled with it
  grep -qF -- "$1" "$build/build.ninja" || {
    echo "expected $1, found:"
    grep -o -- '-DCORVANTA_[A-Z_]*=[^ ]*' "$build/build.ninja" | sort -u
    exit 1
  }
}
configure
grep -q corvantastart_x64 "$build/build.ninja" || { echo "start-up window not built here"; exit 77; }
configure -DCMAKE_INSTALL_PREFIX=/opt/corvanta-check
expect '-DCORVANTA_INSTALL_DIR=\"/opt/corvanta-check\"'
expect '-DCORVANTA_DRIVER=\"/opt/corvanta-check/bin/corvanta100\"'
configure -DCORVANTA_DRIVER=/usr/local/bin/other-driver
expect '-DCORVANTA_DRIVER=\"/usr/local/bin/other-driver\"'
echo "start-up window follows the install prefix"
