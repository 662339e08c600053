#!/usr/bin/env python3
"""Prints which folders of src/ each folder includes, and fails when two folders reach each
other (directly or round a circle) or when a folder includes one it does not link in its
CMakeLists.txt: the floors of the tree must stay floors.

    scripts/include-graph.py [SRC]      (SRC defaults to the src/ beside this script)
"""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))

includes = {}
for folder in folders:
    edges = set()
    for root, _, files in os.walk(os.path.join(src, folder)):
        for name in files:
            if name.endswith((".h", ".cpp", ".in")):
                with open(os.path.join(root, name), errors="replace") as f:
                    for line in f:
                        m = re.match(r'\s*#\s*include\s+"([a-z0-9_]+)/', line)
                        if m and m.group(1) != folder and m.group(1) in folders:
                            edges.add(m.group(1))
    includes[folder] = edges

def links(folder):
    """The project's libraries a folder's CMakeLists.txt links (varnel_NAME)."""
    path = os.path.join(src, folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return set()
    text = open(path).read()
    found = set()
    for block in re.findall(r"target_link_libraries\(([^)]*)\)", text, re.S):
        found.update(re.findall(r"\bvarnel_([a-z0-9]+)\b", block))
    return found

def reachable(start):
    seen, todo = set(), list(includes[start])
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(includes.get(n, ()))
    return seen

def linked(start):
    seen, todo = set(), list(links(start))
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(links(n))
    return seen

faults = []
for folder in folders:
    print(f"{folder:10} -> {' '.join(sorted(includes[folder])) or '(nothing)'}")
    if folder in reachable(folder):
        faults.append(f"{folder} reaches itself through its includes")
    # The programs' folders link their floors on the executables; their libraries may too.
    allowed = linked(folder) | {folder}
    if os.path.exists(os.path.join(src, folder, "CMakeLists.txt")) and folder not in ("ui", "cli"):
        for target in sorted(includes[folder] - allowed):
            faults.append(f"{folder} includes {target}, which it does not link")
for fault in faults:
    print("floors: " + fault, file=sys.stderr)
sys.exit(1 if faults else 0)
