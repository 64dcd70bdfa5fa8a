#!/usr/bin/env bash
# The main job: installs what is needed, builds everything, stages both plug-ins and our bank into
# a folder of the build's own, renders a short phrase and a chord through the test host into
# build/demo.wav with the preset the plug-in starts on, two more of our presets beside it, runs one
# of those renderings through the effect plug-in as its input, and runs the main benchmarks
# briefly. It writes nothing outside build/: the plug-ins are staged, not
# installed, and the plug-in's data folder is build/demo/data, fresh at every run, whose
# "autoload" folder holds the bank.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "${MORVOX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi

# Earlier versions of this script cached the staging folder as the install folder; give such a
# build back the default (~/.vst) so that `cmake --install build` does what the README says.
reset=()
if grep -qxF "MORVOX_VST_INSTALL_DIR:PATH=$root/build/install/vst" build/CMakeCache.txt 2>/dev/null; then
  reset=(-UMORVOX_VST_INSTALL_DIR)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${reset[@]}"
cmake --build build -j "$(nproc)"

# Staged as `cmake --install build` would install them, below build/demo/stage.
stage="$root/build/demo/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install build >/dev/null
# The install resolves its per-user folders as it runs; below the stage, find what it wrote.
vst="$(dirname "$(find "$stage" -name Morvox.so -print -quit)")"
bank="$(find "$stage" -name Morvox.mvxbank2 -print -quit)"

# A phrase of NOTE:VELOCITY:START:LENGTH (seconds): an arpeggio up and down, then a chord.
phrase=()
start=0
for note in 48 55 60 64 67 72 67 64 60 55; do
  phrase+=(--note "$note:100:$start:0.22")
  start=$(awk "BEGIN { print $start + 0.25 }")
done
for note in 48 60 64 67 71; do phrase+=(--note "$note:90:2.5:1.2"); done
rm -rf build/demo/data
mkdir -p build/demo/data/autoload
cp "$bank" build/demo/data/autoload/
demo=$(MORVOX_DATA_DIR="$root/build/demo/data" ./build/tools/morvox-host "$vst/Morvox.so" --rate 44100 \
  --block 512 --seconds 5 "${phrase[@]}" --render "$root/build/demo.wav" | tail -n 1)
for preset in SawBass ElectricPiano; do
  MORVOX_DATA_DIR="$root/build/demo/data" ./build/tools/morvox-host "$vst/Morvox.so" --preset "$preset" \
    --rate 44100 --block 512 --seconds 5 "${phrase[@]}" --render "$root/build/demo-$preset.wav" | sed 's/^/demo: /'
done
# The bass line through the effect build: as it starts (the pad's filter and chorus), and echoed.
MORVOX_DATA_DIR="$root/build/demo/data" ./build/tools/morvox-host "$vst/MorvoxEfx.so" --block 512 \
  --input "$root/build/demo-SawBass.wav" --render "$root/build/demo-efx.wav" | tail -n 1 | sed 's/^/demo: effect: /'
MORVOX_DATA_DIR="$root/build/demo/data" ./build/tools/morvox-host "$vst/MorvoxEfx.so" --preset EchoInput \
  --block 512 --input "$root/build/demo-SawBass.wav" --render "$root/build/demo-efx-EchoInput.wav" |
  tail -n 1 | sed 's/^/demo: effect: /'

# The whole instrument with 32 voices, and the engine's voices alone; the context goes to stderr.
echo "benchmarks (x_real_time, realtime: seconds of audio rendered per second of one core):"
./build/bench/morvox_bench --benchmark_min_time=0.05 \
  --benchmark_filter='BM_InstrumentRender32Voices|BM_VoicesSounding/44100' 2>/dev/null

echo "plug-ins staged in $vst: $(cd "$vst" && echo *.so)"
echo "demo: $demo"
