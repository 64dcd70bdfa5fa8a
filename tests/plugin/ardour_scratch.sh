# Sourced by the Ardour scanner tests, with $scanner and $sanitized set: skips (exit 77) when the
# scanner is missing or the build is sanitized, else gives a scratch folder $work, removed at the
# end, with a fresh HOME below it for the scanner's cache and blacklist, and puts the scanner's
# libraries on the library path.
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then echo "ardour-vst-scanner not installed"; exit 77; fi
case "$sanitized" in ON|on|1|TRUE|true) echo "sanitizer build: the scanner cannot load it"; exit 77;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
export LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
mkdir -p "$HOME"
