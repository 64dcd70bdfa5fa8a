#!/usr/bin/env bash
# What the README tells a new user: `cmake --install build`, then Ardour's Linux VST path extended
# by ~/.vst through LXVST_PATH. Installs into a fresh home (the updater under a scratch prefix),
# walks LXVST_PATH for libraries as Ardour does, and has Ardour's own scanner read each one: both
# plug-ins must be found, and the first instance must import our bank from the fresh data folder.
# The install rules run from the build's per-folder install scripts, so that nothing is written
# outside the scratch folder (`cmake --install` also writes its manifest into the build folder).
# Exit 77 (skipped) when the scanner is missing or the build is sanitized.
# Arguments: scanner cmake build-folder sanitized(ON/OFF)
set -uo pipefail
scanner=$1 cmake=$2 build=$3 sanitized=${4:-OFF}
source "$(dirname "$0")/ardour_scratch.sh"
unset MORVOX_DATA_DIR XDG_DATA_HOME DESTDIR
for script in $(grep -o 'include("[^"]*")' "$build/cmake_install.cmake" | sed 's/include("\(.*\)")/\1/'); do
  "$cmake" -DCMAKE_INSTALL_PREFIX="$work/prefix" -P "$script" || { echo "FAIL: install step $script"; exit 1; }
done

status=0
for wanted in "$HOME/.vst/Morvox.so" "$HOME/.vst/MorvoxEfx.so" "$work/prefix/bin/morvox-updater" \
              "$HOME/.local/share/Ondrel/Morvox/autoload/Morvox.mvxbank2"; do
  [ -f "$wanted" ] || { echo "FAIL: the install did not write $wanted"; status=1; }
done

# As the README says: Ardour's default Linux VST path, with ~/.vst added in front.
default=$(strings "$(dirname "$scanner")/libardour.so" 2>/dev/null | grep -m1 '^/usr/local/lib64/lxvst:')
export LXVST_PATH="$HOME/.vst${default:+:$default}"
found=""
IFS=: read -ra folders <<<"$LXVST_PATH"
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' lib; do
    # Other plug-ins on the default path are the machine's business; ours must scan cleanly.
    out=$(timeout 60 "$scanner" -f -v "$lib" 2>&1)
    if [ $? -ne 0 ] && [ "$folder" = "$HOME/.vst" ]; then echo "$out"; echo "FAIL: scanner on $lib"; status=1; fi
    found+="$out"$'\n'
  done < <(find "$folder" -maxdepth 1 -name '*.so' -print0)
done
echo "$found" | grep -E 'name=|id=' | head -n 20
for id in 'id="1297504306"' 'id="1297499442"'; do  # 'MVX2' and 'MVE2'
  grep -q -- "$id" <<<"$found" || { echo "FAIL: no plug-in with $id on LXVST_PATH"; status=1; }
done
if ! find "$HOME/.local/share/Ondrel/Morvox" -mindepth 1 -maxdepth 3 -not -path '*/autoload*' -name 'Morvox*' \
    -print -quit | grep -q .; then
  echo "FAIL: the first instance did not import the installed bank"; status=1
fi
exit $status
