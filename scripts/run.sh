#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the engine benchmark briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MORVOX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
./build/bench/morvox_bench --benchmark_min_time=0.05
