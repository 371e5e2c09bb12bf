#!/usr/bin/env bash
# Installs what is missing, builds the service in release mode and runs it in
# the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build="${VARNHOLD_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNHOLD_BUILD_TESTS=OFF
cmake --build "$build" --target varnhold -j "$(nproc)"

exec "$build/proxy/varnhold"
