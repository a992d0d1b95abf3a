#!/usr/bin/env python3
"""The table of current figures in docs/performance.md against the benchmarks' sources.

Each row names its benchmark in "command" (`build/bench/bench_x ...`) and, in "prints", the
rows of that benchmark's output the figure is read from, each in backquotes as the benchmark
prints it. A row fails when its benchmark is not declared in bench/CMakeLists.txt, or when
one of its rows is no longer printed: no string literal of the benchmark's sources (its own
and the bench/ headers they include, adjacent literals joined as the compiler joins them)
holds that text. A measured row needs its commit; a row whose figure is "to be filled" is
being measured and needs neither a figure nor a commit, but what it names is checked too.

    check-performance.py [--doc docs/performance.md] [--root <source folder>]

Exit status 0 when every row holds, 1 when one does not (each named on the output), 2 when
the table itself cannot be read.
"""
import argparse
import os
import re
import sys

PENDING = "to be filled"


def fail_table(message):
    print("check-performance: " + message)
    sys.exit(2)


def cells(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|"):
        line = line[:-1]
    # A "|" inside backquotes is still a cell's own.
    out, cell, quoted = [], "", False
    for ch in line:
        if ch == "`":
            quoted = not quoted
        if ch == "|" and not quoted:
            out.append(cell.strip())
            cell = ""
        else:
            cell += ch
    out.append(cell.strip())
    return out


def current_table(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    try:
        start = lines.index("## Current figures")
    except ValueError:
        fail_table(path + " has no section \"## Current figures\"")
    rows = []
    for line in lines[start + 1 :]:
        if line.startswith("## "):
            break
        if line.startswith("|"):
            rows.append(cells(line))
        elif rows:
            break
    if len(rows) < 3:
        fail_table(path + ": no table under \"## Current figures\"")
    header = [h.lower() for h in rows[0]]
    for name in ("what", "figure", "command", "prints", "commit"):
        if name not in header:
            fail_table(path + ": the table has no column \"" + name + "\"")
    table = []
    for row in rows[2:]:
        if len(row) != len(header):
            fail_table(path + ": a row with %d cells, not %d: %s" % (len(row), len(header), " | ".join(row)))
        table.append(dict(zip(header, row)))
    return table


def benchmarks(root):
    """Each benchmark of bench/CMakeLists.txt with its source files."""
    path = os.path.join(root, "bench", "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    found = {}
    for call in re.finditer(r"kelvora_bench\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        name, sources, keyword = words[0], [], None
        for word in words[1:]:
            if word.isupper():
                keyword = word
            elif keyword == "SOURCES":
                sources.append(word)
        found[name] = sources
    return found


def literals(source):
    """The string literals of a C++ source, adjacent ones joined, escapes read."""
    out, i, n, pending = [], 0, len(source), None
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "r": "\r"}
    while i < n:
        ch = source[i]
        if source.startswith("//", i):
            i = source.find("\n", i)
            i = n if i < 0 else i
            continue
        if source.startswith("/*", i):
            i = source.find("*/", i + 2)
            i = n if i < 0 else i + 2
            continue
        if ch == "'":
            j = i + 1
            while j < n and source[j] != "'":
                j += 2 if source[j] == "\\" else 1
            if pending is not None:
                out.append(pending)
                pending = None
            i = j + 1
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', source[i:])
        if raw and (i == 0 or not (source[i - 1].isalnum() or source[i - 1] == "_")):
            end = source.find(")" + raw.group(1) + '"', i + raw.end())
            end = n if end < 0 else end
            text = source[i + raw.end() : end]
            pending = text if pending is None else pending + text
            i = end + len(raw.group(1)) + 2
            continue
        if ch == '"':
            j, text = i + 1, ""
            while j < n and source[j] != '"':
                if source[j] == "\\" and j + 1 < n:
                    text += escapes.get(source[j + 1], source[j + 1])
                    j += 2
                else:
                    text += source[j]
                    j += 1
            pending = text if pending is None else pending + text
            i = j + 1
            continue
        if not ch.isspace() and pending is not None:
            out.append(pending)
            pending = None
        i += 1
    if pending is not None:
        out.append(pending)
    return out


def source_texts(root, sources):
    """The literals of the sources and of the bench/ headers they include, once each."""
    folder = os.path.join(root, "bench")
    seen, texts, todo = set(), [], list(sources)
    while todo:
        name = todo.pop()
        path = os.path.join(folder, name)
        if name in seen or not os.path.isfile(path):
            continue
        seen.add(name)
        with open(path, encoding="utf-8") as f:
            source = f.read()
        # A header's name is no row of the output.
        texts.extend(literals(re.sub(r'(?m)^\s*#\s*include[^\n]*', "", source)))
        todo.extend(re.findall(r'#\s*include\s+"([^"/]+)"', source))
    return texts


def main():
    parser = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--doc")
    args = parser.parse_args()
    doc = args.doc or os.path.join(args.root, "docs", "performance.md")
    table = current_table(doc)
    known = benchmarks(args.root)
    texts = {}
    faults, pending = [], 0
    for row in table:
        what = row["what"]
        waiting = PENDING in row["figure"]
        pending += waiting
        if not waiting and not re.fullmatch(r"[0-9a-f]{7,40}( / [0-9a-f]{7,40})*", row["commit"]):
            faults.append("\"%s\": no commit it was measured at (\"%s\")" % (what, row["commit"]))
        named = re.search(r"\b(bench_\w+)", row["command"])
        if not named:
            if not waiting:
                faults.append("\"%s\": the command names no benchmark (\"%s\")" % (what, row["command"]))
            continue
        bench = named.group(1)
        if bench not in known:
            faults.append("\"%s\": %s is not a benchmark of bench/CMakeLists.txt" % (what, bench))
            continue
        prints = re.findall(r"`([^`]+)`", row["prints"])
        if not prints:
            faults.append("\"%s\": no row of %s's output named" % (what, bench))
        if bench not in texts:
            texts[bench] = source_texts(args.root, known[bench])
        for text in prints:
            if not any(text in literal for literal in texts[bench]):
                faults.append("\"%s\": %s no longer prints: %s" % (what, bench, text))
    for fault in faults:
        print("check-performance: " + fault)
    if faults:
        return 1
    print("check-performance: %d rows hold (%d of them to be filled)" % (len(table), pending))
    return 0


if __name__ == "__main__":
    sys.exit(main())
