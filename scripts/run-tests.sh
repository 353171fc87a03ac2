#!/usr/bin/env bash
# Builds Orvane with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
# and runs every test through CTest. Pass a CTest label (-L unit, -L ui, -L e2e) to run
# one layer only.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${ORVANE_TEST_BUILD_DIR:-build-tests}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVANE_SANITIZE=ON -DORVANE_WERROR=ON
cmake --build "$build_dir" -j "$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error "$@"
