#!/usr/bin/env bash
# Builds the program alone (release, without the tests) and starts it. The program keeps
# Orvane.INI, open.html, close.html and ip.html beside the executable unless ORVANE_DIR
# names another folder; by default this script uses ~/.local/share/orvane.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target orvane
export ORVANE_DIR=${ORVANE_DIR:-$HOME/.local/share/orvane}
mkdir -p "$ORVANE_DIR"
exec ./build/bin/orvane "$@"
