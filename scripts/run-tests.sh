#!/usr/bin/env bash
# Builds Orvane with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
# and runs every test through CTest, several at once (most of them wait on servers and
# child processes; ORVANE_TEST_JOBS sets how many). Pass a CTest label (-L unit, -L ui,
# -L e2e) to run one layer only. First, the program alone is built as the run command and
# the package build it (Release, with Debian's build flags), with warnings as errors, so
# that a user's first build prints no warning either.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${ORVANE_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$build_dir-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_WERROR=ON
cmake --build "$build_dir-release" -j "$(nproc)" --target orvane
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVANE_SANITIZE=ON -DORVANE_WERROR=ON
cmake --build "$build_dir" -j "$(nproc)"
cores=$(nproc)
jobs=${ORVANE_TEST_JOBS:-$((cores > 4 ? cores : 4))}
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
