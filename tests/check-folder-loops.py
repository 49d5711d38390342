#!/usr/bin/env python3
"""Fails on a folder-level include loop or an over-full folder.

usage: check-folder-loops.py [--max-files N] ROOT TOP [TOP...]

For each TOP (a folder under ROOT, e.g. src/engine) its sub-folders form a
graph: A -> B when a file under A includes a header that lives under B; so
do the sub-folders of every deeper folder that has them (the rooms of
game/units, say). Include paths are read as the build reads them: from
ROOT/src, from ROOT, or beside the including file. Every group of
sub-folders that reach each other (a loop) is printed with one include that
makes each of its edges. With --max-files, every folder from TOP down that
holds more than N files of its own is printed too. Either makes the exit
status 1; a clean tree exits 0.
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
    rel_root = os.path.relpath(root, src)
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
                        owner.get(os.path.normpath(os.path.join(rel_root, name))) or \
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


def folders_from(root, top):
    """TOP and every folder below it, as paths relative to ROOT."""
    for path, names, _ in sorted(os.walk(os.path.join(root, top))):
        names.sort()
        yield os.path.relpath(path, root)


def main(argv):
    args = argv[1:]
    max_files = None
    if len(args) >= 2 and args[0] == '--max-files':
        if not args[1].isdigit():
            print('--max-files takes a whole number', file=sys.stderr)
            return 2
        max_files, args = int(args[1]), args[2:]
    if len(args) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, tops = args[0], args[1:]
    count = 0
    full = 0
    for top in tops:
        if not os.path.isdir(os.path.join(root, top)):
            print('no folder %s under %s' % (top, root), file=sys.stderr)
            return 2
        for folder in folders_from(root, top):
            base = os.path.join(root, folder)
            entries = os.listdir(base)
            own = [n for n in entries if os.path.isfile(os.path.join(base, n))]
            if max_files is not None and len(own) > max_files:
                full += 1
                print('%s holds %d files (more than %d)' % (folder, len(own), max_files))
            if not any(os.path.isdir(os.path.join(base, n)) for n in entries):
                continue
            edges = edges_of(root, folder)
            for group in loops_of(edges):
                count += 1
                print('loop in %s: %s' % (folder, ' <-> '.join(group)))
                for a in group:
                    for b in sorted(edges[a]):
                        if b in group:
                            print('  %s -> %s  (%s)' % (a, b, edges[a][b]))
    print('%d folder-level include loop(s) in %s' % (count, ', '.join(tops)))
    if max_files is not None:
        print('%d folder(s) over %d files' % (full, max_files))
    return 1 if count or full else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
