#!/usr/bin/env bash
# Prints what the last build in a build folder cost, from ninja's log (.ninja_log): the summed
# time of its steps, the split between compiling, precompiled headers, linking and the rest
# (moc, uic, rcc, translations), and the ten most expensive steps.
#   scripts/build-stats.sh [build folder]          the full report (default: build)
#   scripts/build-stats.sh --line [build folder]   one summary line (scripts/test.sh prints it)
# Step times are wall times of each step, so on a busy machine or with more jobs than cores
# they are longer than the processor time the step used.
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=report
if [ "${1:-}" = "--line" ]; then MODE=line; shift; fi
BUILD=${1:-${KELVORA_BUILD_DIR:-build}}

if [ ! -f "$BUILD/.ninja_log" ]; then
  echo "build-stats: $BUILD/.ninja_log not found (not a Ninja build folder, or nothing built yet)" >&2
  exit 1
fi

python3 - "$BUILD" "$MODE" <<'EOF'
import os, re, sys

build, mode = sys.argv[1], sys.argv[2]

# The rule of every output, from the generated build files, so an executable is told from a
# generated source; outputs of unknown rules fall back to their file name.
rules = {}
unescaped_colon = re.compile(r'(?<!\$):')
def read_manifest(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                if line.startswith('include ') or line.startswith('subninja '):
                    read_manifest(os.path.join(build, line.split(None, 1)[1].strip()))
                if not line.startswith('build '):
                    continue
                head = unescaped_colon.split(line[6:], 1)
                if len(head) < 2:
                    continue
                rule = head[1].split()[0] if head[1].split() else ''
                outputs = head[0].replace('|', ' ').replace('$ ', '\0').split()
                for out in outputs:
                    rules[out.replace('\0', ' ').replace('$:', ':').replace('$$', '$')] = rule
    except OSError:
        pass
read_manifest(os.path.join(build, 'build.ninja'))

def kind(output):
    rule = rules.get(output, '')
    if output.endswith('.gch') or output.endswith('.pch'):
        return 'precompiled headers'
    if 'LINKER' in rule:
        return 'linking'
    if 'COMPILER' in rule or output.endswith('.o'):
        return 'compiling'
    if not rule:
        # Without the build files: libraries, and files without an extension outside the
        # generated folders, are what the linker wrote.
        name = os.path.basename(output)
        if name.endswith('.a') or name.endswith('.so') or (
                '.' not in name and '_autogen' not in output and name != 'timestamp'):
            return 'linking'
    return 'other'

# Entries are appended as steps finish, so within one run of ninja their end times only grow:
# an end time smaller than the one before starts the next build.
steps = []
last_end = -1
with open(os.path.join(build, '.ninja_log'), encoding='utf-8', errors='replace') as f:
    for line in f:
        if line.startswith('#'):
            continue
        parts = line.rstrip('\n').split('\t')
        if len(parts) < 5:
            continue
        start, end, output, cmdhash = int(parts[0]), int(parts[1]), parts[3], parts[4]
        if end < last_end:
            steps = []
        last_end = end
        steps.append((start, end, output, cmdhash))

# A step with several outputs is logged once per output.
unique = {}
for start, end, output, cmdhash in steps:
    unique.setdefault((start, end, cmdhash), output)
steps = [(end - start, output) for (start, end, _), output in unique.items()]

if not steps:
    print('build-stats: the last build ran no steps' if mode == 'report'
          else 'build steps: none ran (up to date)')
    sys.exit(0)

total = sum(ms for ms, _ in steps)
split = {}
for ms, output in steps:
    k = kind(output)
    n, t = split.get(k, (0, 0))
    split[k] = (n + 1, t + ms)
order = ['compiling', 'precompiled headers', 'linking', 'other']

def secs(ms):
    return f'{ms / 1000:,.0f} s'

if mode == 'line':
    parts = ', '.join(f'{k} {secs(split[k][1])}' for k in order if k in split)
    print(f'build steps summed: {secs(total)} ({parts})')
    sys.exit(0)

print(f'last build in {build}: {len(steps)} steps, {secs(total)} summed')
for k in order:
    if k in split:
        n, t = split[k]
        print(f'  {k:<20} {secs(t):>10}  {100 * t / total:5.1f} %  {n:5d} steps')
print('the ten most expensive steps:')
for ms, output in sorted(steps, reverse=True)[:10]:
    print(f'  {ms / 1000:8.1f} s  {output}')
EOF
