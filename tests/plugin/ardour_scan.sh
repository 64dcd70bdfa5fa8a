#!/usr/bin/env bash
# Ardour's VST 2.4 scanner reads both plug-in libraries; its index must show the instrument and the
# effect as they are. Exit 77 (skipped) when the scanner is missing or the build is sanitized.
# Arguments: scanner instrument.so effect.so sanitized(ON/OFF)
set -uo pipefail
scanner=$1 instrument=$2 effect=$3 sanitized=${4:-OFF}
source "$(dirname "$0")/ardour_scratch.sh"
# The plug-in's data folder is a fresh one too.
export MORVOX_DATA_DIR="$work/data"
cp "$instrument" "$effect" "$work/"

status=0
scan() {  # library, then the attributes its index entry must carry
  local lib="$work/$(basename "$1")"; shift
  local out
  out=$(timeout 60 "$scanner" -f -v "$lib" 2>&1)
  local rc=$?
  echo "$out"
  if [ $rc -ne 0 ]; then echo "FAIL: scanner exited with $rc for $lib"; status=1; return; fi
  for attribute in "$@"; do
    if ! grep -q -- "$attribute" <<<"$out"; then echo "FAIL: $lib: no $attribute"; status=1; fi
  done
}
# Unique ids 'MVX2' = 1297504306 and 'MVE2' = 1297499442.
scan "$instrument" 'id="1297504306"' 'name="Morvox"' 'creator="Ondrel"' 'category="Instrument"' \
  'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="1"' 'is_instrument="1"' 'can_process_replace="1"'
scan "$effect" 'id="1297499442"' 'name="Morvox Efx"' 'creator="Ondrel"' \
  'n_inputs="2"' 'n_outputs="2"' 'is_instrument="0"' 'can_process_replace="1"'
exit $status
