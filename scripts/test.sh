#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
# MORVOX_SANITIZE=1 builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer instead.
# MORVOX_TSAN=1 builds the engine, framework, plug-in, sound-map, updater-engine and toolkit tests
# under ThreadSanitizer and runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MORVOX_SKIP_DEPS:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
jobs=$(nproc)
if [ "${MORVOX_TSAN:-0}" = 1 ]; then
  dir=build-tsan
  # One binary per line, so that branches adding thread tests merge cleanly.
  targets=(
    morvox_engine_tests
    morvox_threads_tests
    morvox_juce_tests
    morvox_model_tests
    morvox_framework_tests
    morvox_plugin_tests
    morvox_plugin_audio_tests
    morvox_plugin_instance_tests
    morvox_soundmap_tests
    morvox_updater_engine_tests
    morvox_toolkit_tests
    morvox_editor_tests
  )
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVOX_TSAN=ON -DMORVOX_BENCH=OFF
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  # The engine's tests are long, single-threaded renders under TSan: run them in shards side by side.
  sharded=(morvox_engine_tests)
  for t in "${targets[@]}"; do
    exe=$(find "$dir" -type f -name "$t" -perm -u+x | head -n 1)
    echo "== $t (ThreadSanitizer)"
    if [[ " ${sharded[*]} " != *" $t "* ]]; then
      "$exe" --gtest_brief=1
      continue
    fi
    pids=()
    for ((i = 0; i < jobs; i++)); do
      GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i "$exe" --gtest_brief=1 >"$dir/$t.shard-$i.log" 2>&1 &
      pids+=("$!")
    done
    failed=0
    for i in "${!pids[@]}"; do
      if ! wait "${pids[$i]}"; then
        failed=1
        cat "$dir/$t.shard-$i.log"
      fi
    done
    grep -h "tests from .* ran" "$dir/$t".shard-*.log
    [ "$failed" = 0 ]
  done
  exit 0
fi
if [ "${MORVOX_SANITIZE:-0}" = 1 ]; then
  dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVOX_SANITIZE=ON -DMORVOX_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
