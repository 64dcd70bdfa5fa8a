#!/usr/bin/env bash
# The main job: installs what is needed, builds everything, installs both plug-ins into
# build/install/vst, renders a short phrase through the test host with the default program into
# build/demo.wav, and runs the benchmarks briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "${MORVOX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVOX_VST_INSTALL_DIR="$root/build/install/vst"
cmake --build build -j "$(nproc)"
cmake --install build
echo "plug-ins installed in $root/build/install/vst:" && ls build/install/vst

# A phrase of NOTE:VELOCITY:START:LENGTH (seconds): an arpeggio up and down, then a chord.
phrase=()
start=0
for note in 48 55 60 64 67 72 67 64 60 55; do
  phrase+=(--note "$note:100:$start:0.22")
  start=$(awk "BEGIN { print $start + 0.25 }")
done
for note in 48 60 64 67 71; do phrase+=(--note "$note:90:2.5:1.2"); done
./build/tools/morvox-host build/install/vst/Morvox.so --rate 44100 --block 512 --seconds 5 \
  "${phrase[@]}" --render "$root/build/demo.wav"
echo "demo: $root/build/demo.wav"

./build/bench/morvox_bench --benchmark_min_time=0.05
