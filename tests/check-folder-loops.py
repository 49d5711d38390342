#!/usr/bin/env python3
"""Fails on a folder-level include loop.

usage: check-folder-loops.py ROOT TOP [TOP...]

For each TOP (a folder under ROOT, e.g. src/engine) its sub-folders form a
graph: A -> B when a file under A includes a header that lives under B.
Include paths are read as the build reads them: from ROOT/src, or beside the
including file. Every group of sub-folders that reach each other (a loop) is
printed with one include that makes each of its edges, and the exit status
is 1; a tree without loops exits 0.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.inl')


def files_under(folder):
    for path, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            yield os.path.join(path, name)


def edges_of(root, top):
    """{sub: {target_sub: 'file: #include "..."'}} for one top folder."""
    src = os.path.join(root, 'src')
    base = os.path.join(root, top)
    subs = sorted(d for d in os.listdir(base) if os.path.isdir(os.path.join(base, d)))
    owner = {}
    for sub in subs:
        for f in files_under(os.path.join(base, sub)):
            owner[os.path.normpath(os.path.relpath(f, src))] = sub
    edges = {sub: {} for sub in subs}
    for sub in subs:
        for f in files_under(os.path.join(base, sub)):
            if not f.endswith(SOURCES):
                continue
            here = os.path.dirname(os.path.relpath(f, src))
            with open(f, errors='replace') as text:
                for line in text:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    name = m.group(1)
                    target = owner.get(os.path.normpath(name)) or \
                        owner.get(os.path.normpath(os.path.join(here, name)))
                    if target and target != sub and target not in edges[sub]:
                        edges[sub][target] = '%s: #include "%s"' % (os.path.relpath(f, root), name)
    return edges


def loops_of(edges):
    """Strongly connected groups of two or more nodes (Tarjan), iteratively."""
    index, low, on, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                    advanced = True
                    break
                if child in on:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    found.append(sorted(group))
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, tops = argv[1], argv[2:]
    count = 0
    for top in tops:
        if not os.path.isdir(os.path.join(root, top)):
            print('no folder %s under %s' % (top, root), file=sys.stderr)
            return 2
        edges = edges_of(root, top)
        for group in loops_of(edges):
            count += 1
            print('loop in %s: %s' % (top, ' <-> '.join(group)))
            for a in group:
                for b in sorted(edges[a]):
                    if b in group:
                        print('  %s -> %s  (%s)' % (a, b, edges[a][b]))
    print('%d folder-level include loop(s) in %s' % (count, ', '.join(tops)))
    return 1 if count else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
