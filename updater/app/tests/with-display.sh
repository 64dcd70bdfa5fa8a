#!/bin/sh
# Runs a command on a virtual X server of its own. The server number starts at a random place, so
# that several suites starting at once do not race for the same free number; it keeps its atoms
# between clients (-noreset), as a desktop session does.
start=$(( $(od -An -N2 -tu2 /dev/urandom) % 800 + 100 ))
exec xvfb-run -a -n "$start" -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$@"
