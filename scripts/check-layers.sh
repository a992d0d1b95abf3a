#!/usr/bin/env bash
# Checks that every module of src/ uses only the modules below it, as scripts/layers.txt
# orders them: prints each include ("..." or <...>) of a header of a later module
# (file:line -> header) and each link of a later module's library in a CMakeLists.txt
# (file:line -> library), and exits 1 when there is one. Run from anywhere; reads the
# checkout it lives in.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - scripts/layers.txt <<'PY'
import os, re, sys
order = [l.split()[1] for l in open(sys.argv[1]) if l.strip() and not l.startswith("#")]
rank = {m: i for i, m in enumerate(order)}
library = {"kelvora_" + m.replace("/", "_"): m for m in order}

def module(path):  # path below src/
    folders = [m for m in order if path.startswith(m + "/")]
    return max(folders, key=len) if folders else None

bad = []
# Quoted and angle-bracket includes alike: a project header reached with <...> is still used.
include = re.compile(r'\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
for root, dirs, files in os.walk("src"):
    dirs.sort()
    for name in sorted(files):
        path = os.path.join(root, name)
        here = module(os.path.relpath(path, "src"))
        if here is None:
            # The folders that only group modules hold nothing but their CMakeLists.txt.
            if root != "src" and name != "CMakeLists.txt":
                bad.append(f"{path}: in no module of scripts/layers.txt")
            continue
        for number, line in enumerate(open(path, errors="replace"), 1):
            if name == "CMakeLists.txt":
                uses = [(w, library[w]) for w in re.findall(r"\bkelvora_\w+", line.split("#")[0]) if w in library]
            else:
                m = include.match(line)
                if not m:
                    continue
                header = m.group(1) or m.group(2)
                beside = os.path.normpath(os.path.join(root, header)) if m.group(1) else ""
                target = os.path.relpath(beside, "src") if beside and os.path.exists(beside) else header
                uses = [(header, module(target))]
            for used, there in uses:
                if there is not None and rank[there] > rank[here]:
                    bad.append(f"{path}:{number} -> {used}")
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
PY
