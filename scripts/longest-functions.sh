#!/bin/sh
# Lists the longest function bodies in the tree (ctags extents), longest first.
cd "$(dirname "$0")/.." || exit 1
git ls-files '*.cpp' '*.h' | grep -v '_test\.cpp$' | \
  ctags --fields=+ne --kinds-c++=f --language-force=c++ -x --_xformat='%{end} %{line} %{input} %{scope}::%{name}' -L - 2>/dev/null | \
  awk '{ printf "%5d %s:%d-%d %s\n", $1 - $2 + 1, $3, $2, $1, $4 }' | sort -rn | head -${1:-20}
