#!/usr/bin/env python3
"""Prints the source files that must be compiled on their own in a unity
build (CMakeLists.txt, TESSARINE_UNITY): a name a file defines for itself
(in an unnamed namespace or `static` at file scope) that another file of the
same program or library also defines would clash once both files share one
batch. Of each set of files defining such a name, all but the first are
listed; so is a file that defines a type named like a header's type.

    scripts/unity-clashes.py ROOT

A heuristic over the text, run at configure time: a clash it misses shows as
a redefinition error, mended by a distinctive name or a line in
`unity_extra` below."""
import collections
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])

# Clashes the text scan cannot see (an enumerator or a name made by a macro).
unity_extra = [
    "src/engine/model/AnimTracks.cpp",
]

groups = {"platform": ["src/platform"], "core": ["src/core"], "engine": ["src/engine"],
          "gui": ["src/gui"], "game": ["game"], "frontend": ["frontend"], "bench": ["bench"]}
for label in ["platform", "core", "engine", "gui", "frontend", "game"]:
    groups["tests/" + label] = ["tests/" + label]
for folder in sorted((root / "tools").iterdir()):
    if folder.is_dir():
        groups["tools/" + folder.name] = ["tools/" + folder.name]

definition = re.compile(
    r'^(?:static\s+|inline\s+|constexpr\s+|const\s+)*(?:struct|class|enum(?:\s+class)?|union)\s+([A-Za-z_]\w*)\b(?!\s*;)'
    r'|^(?:static\s+|inline\s+|constexpr\s+|const\s+|unsigned\s+)*(?:::)?[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*(?:\(|=|\[|\{)'
    r'|^using\s+([A-Za-z_]\w*)\s*=')
type_definition = re.compile(r'^\s*(?:struct|class)\s+([A-Za-z_]\w*)\b(?!\s*;)')
not_names = {"main", "operator", "if", "for", "while", "switch", "return",
             "TEST", "TEST_F", "TEST_P", "INSTANTIATE_TEST_SUITE_P"}

header_types = set()
for folder in ["src", "game", "frontend", "tools", "tests"]:
    for header in (root / folder).rglob("*.h"):
        for line in header.read_text(errors="replace").split("\n"):
            m = type_definition.match(line)
            if m:
                header_types.add(m.group(1))


def local_names(text):
    names = []
    for line in text.split("\n"):
        if not line.strip() or line.startswith((" ", "\t", "#", "//", "}", "{", "namespace")):
            continue
        m = definition.match(re.sub(r'^(\[\[[^\]]*\]\]\s*)+', '', line))
        if not m:
            continue
        name = m.group(1) or m.group(2) or m.group(3)
        if not name or name in not_names:
            continue
        # a member defined out of its class is not file-local
        if re.search(r'\w::' + re.escape(name) + r'\b', line):
            continue
        names.append((name, bool(m.group(1))))
    return names


listed = set(unity_extra)
for folders in groups.values():
    definers = collections.defaultdict(list)
    for folder in folders:
        for source in sorted((root / folder).rglob("*.cpp")):
            relative = str(source.relative_to(root))
            for name, is_type in dict.fromkeys(local_names(source.read_text(errors="replace"))):
                definers[name].append(relative)
                if name in header_types:
                    listed.add(relative)
    for name, files in definers.items():
        files = list(dict.fromkeys(files))
        listed.update(files[1:])
for path in sorted(listed):
    print(path)
