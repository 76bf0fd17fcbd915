#!/usr/bin/env bash
# Set-up, build and run on a fresh Debian 12 machine.
#   ./build.sh example   install what is missing, build, run the example batch
#   ./build.sh test      install what is missing, build, run every test, then
#                        build again with AddressSanitizer and
#                        UndefinedBehaviorSanitizer and run every test there,
#                        then build the engine with its vector loops for plain
#                        x86-64 only and run the tests of their bits there,
#                        build the engine, the driver and the example tool for
#                        arm64 and compare their example results (run under
#                        qemu-user) with x86-64's, and build the engine and
#                        the driver with clang
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
          libfftw3-dev libfltk1.3-dev xterm xvfb xauth xdotool)
# The test command's other processor and other compiler.
TEST_PACKAGES=(g++-aarch64-linux-gnu qemu-user clang libomp-dev)

install_missing() {  # install_missing <package>...
  local missing=()
  for p in "$@"; do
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
    install_missing "${PACKAGES[@]}"
    build build -DCMAKE_BUILD_TYPE=Release
    examples/run_example.sh build
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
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
    # The engine, the driver and the example tool for arm64 and with clang,
    # both built at once (the arm64 build waits long on one file), then the
    # example batch of each, arm64's under qemu-user, gives x86-64's results.
    cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=tools/cross-aarch64.cmake -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF
    cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
      -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF
    targets=(--target corvanta17 corvanta100 make_example_scan)
    cmake --build build-arm64 "${targets[@]}" &
    arm64=$!
    cmake --build build-clang "${targets[@]}"
    wait "$arm64"
    tests/compare_example.sh build build-arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu
    tests/compare_example.sh build build-clang
    ;;
  *)
    echo "usage: $0 example|test" >&2
    exit 2
    ;;
esac
