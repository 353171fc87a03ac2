#!/usr/bin/env bash
# Builds Orvane with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
# and runs every test through CTest, several at once (most of them wait on servers and
# child processes; ORVANE_TEST_JOBS sets how many). Pass a CTest label (-L unit, -L ui,
# -L e2e) to run one layer only.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${ORVANE_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVANE_SANITIZE=ON -DORVANE_WERROR=ON
cmake --build "$build_dir" -j "$(nproc)"
cores=$(nproc)
jobs=${ORVANE_TEST_JOBS:-$((cores > 4 ? cores : 4))}
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
