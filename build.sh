#!/usr/bin/env bash
# Set-up, build and run on a fresh Debian 12 machine.
#   ./build.sh example   install what is missing, build, run the example batch
#   ./build.sh test      install what is missing, build, run every test, then
#                        build again with AddressSanitizer and
#                        UndefinedBehaviorSanitizer and run every test there,
#                        then build the engine with its vector loops for plain
#                        x86-64 only and run the tests of their bits there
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

# The tests that compare the bits of the vector loops with plain references
# (transforms, window update, splines, peak search) and whole runs with
# several thread counts: what the plain x86-64 build must pass as well.
DEFAULT_TARGET_TESTS='^(LaneTransforms|Transforms|AzimuthTransforms|ScanSpectrum|TemplateResponse|MedianWindowUpdate|Spline|RemoveBackground|FindPeaks2009|FindPeaks2009Bits|PeakSearchOutput|PickingRun|FilterRunApi\.SameBytes|ThreadCounts\.SameBytes)\.|^engine_default_target$'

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
    # A machine with AVX2 never runs the plain versions of the vector loops
    # otherwise.
    cmake -S . -B build-default -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANTA_DEFAULT_TARGET_ONLY=ON -DCORVANTA_BENCH=OFF
    cmake --build build-default --target corvanta17 engine_core_tests engine_api_tests driver_tests
    ctest --test-dir build-default --output-on-failure -j "$jobs" -R "$DEFAULT_TARGET_TESTS"
    ;;
  *)
    echo "usage: $0 example|test" >&2
    exit 2
    ;;
esac
