#!/usr/bin/env python3
"""Fails when a libFuzzer target of tests/fuzz would link too little.

usage: check-fuzz-links.py FUZZ_DIR

The fuzz build (tests/fuzz/CMakeLists.txt) links each target against the
least library its list names: game_targets the game (with the toolkit, the
engine and the core), gui_targets the toolkit, engine_targets the engine,
the player's file targets the front end's records, every other target the
core alone. The everyday build never links these programs one by one (the
replay links them all into one), so a target left off its list only fails
in the fuzz build. This check reads each target's includes, following the
fuzz folder's own headers, and names every target whose highest layer its
list does not link.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# What each library brings, from the bottom up.
LAYERS = {"core": 0, "platform": 0, "engine": 1, "gui": 2, "game": 3, "frontend": 4}
LINKS = {"game_targets": 3, "gui_targets": 2, "engine_targets": 1}


def lists(cmake):
    text = open(cmake).read()
    found = {}
    for name in LINKS:
        m = re.search(r"set\(%s\s+([^)]*)\)" % name, text)
        found[name] = set(m.group(1).split()) if m else set()
    frontend = re.search(r'target MATCHES "\^\(([^)]*)\)Fuzz\$"', text)
    extra = set(re.findall(r"target_sources\((\w+) PRIVATE", text))
    return found, {f + "Fuzz" for f in frontend.group(1).split("|")} if frontend else set(), extra


def layer(folder, path, seen):
    """The highest layer a file reaches through its includes."""
    top = 0
    for line in open(path, errors="replace"):
        m = INCLUDE.match(line)
        if not m:
            continue
        name = m.group(1)
        local = os.path.join(folder, name)
        if os.path.isfile(local):
            if local not in seen:
                seen.add(local)
                top = max(top, layer(folder, local, seen))
            continue
        top = max(top, LAYERS.get(name.split("/")[0], 0))
    return top


def main():
    folder = sys.argv[1]
    found, frontend, extra = lists(os.path.join(folder, "CMakeLists.txt"))
    wrong = []
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith("Fuzz.cpp"):
            continue
        target = entry[:-4]
        if target in frontend or target in extra:
            continue
        links = max([LINKS[n] for n, members in found.items() if target in members], default=0)
        needs = layer(folder, os.path.join(folder, entry), set())
        if needs > links:
            wrong.append("%s includes layer %d but links layer %d" % (target, needs, links))
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
