#!/usr/bin/env bash
# Set-up, build and run on a fresh Debian 12 machine.
#   ./build.sh example   install what is missing, build, run the example batch
#   ./build.sh test      install what is missing, build, run every test, then
#                        build again with AddressSanitizer and
#                        UndefinedBehaviorSanitizer and run every test there
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
          libfftw3-dev libfltk1.3-dev xterm xvfb xauth xdotool)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {  # build <dir> [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
}

jobs=$(nproc)
# Test programs run side by side; idle OpenMP threads should sleep, not spin.
export OMP_WAIT_POLICY=passive

case "${1:-}" in
  example)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release
    examples/run_example.sh build
    ;;
  test)
    install_missing
    build build -DCMAKE_BUILD_TYPE=Release
    ctest --test-dir build --output-on-failure -j "$jobs"
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCORVANTA_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 example|test" >&2
    exit 2
    ;;
esac
