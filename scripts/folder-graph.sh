#!/bin/sh
# Which folder's production code includes which other folder's headers (counts of #include
# lines, tests left out), resolved against the tracked files.
cd "$(dirname "$0")/.." || exit 1
git ls-files '*.h' '*.cpp' | python3 -c '
import os, re, sys, collections
files = [f.strip() for f in sys.stdin if f.strip()]
def folder(path):
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    if parts[0] == "editor" and len(parts) > 2:
        return "editor/" + parts[1]
    return parts[0]
byname = collections.defaultdict(list)
for f in files:
    byname[os.path.basename(f)].append(f)
edges = collections.Counter()
for f in files:
    if "_test" in f or "/testing/" in f or f.startswith(("tests/", "bench/", "tools/")):
        continue
    for line in open(f, errors="replace"):
        m = re.match(r"\s*#\s*include\s+\"([^\"]+)\"", line)
        if not m:
            continue
        name = os.path.basename(m.group(1))
        targets = byname.get(name, [])
        if len(targets) != 1:
            continue
        a, b = folder(f), folder(targets[0])
        if a != b:
            edges[(a, b)] += 1
for (a, b), n in sorted(edges.items()):
    print(f"{a:16} -> {b:16} {n}")
'
