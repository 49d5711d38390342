#!/usr/bin/env python3
"""Assigns the source files of each program or library to unity batches
(CMakeLists.txt, TESSARINE_UNITY): a name a file defines for itself (in an
unnamed namespace or `static` at file scope) that another file of the same
program or library also defines would clash if both files shared a batch,
so such files go into different batches. Prints one line per file,
`PATH<TAB>BATCH`, with an empty batch for a file that must compile alone
(it defines a type named like a header's type, or is listed in
`unity_extra`).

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


# Files per batch: most of a file's compile time in a batch is its own
# code once the shared headers are parsed.
batch_size = 16
alone = set(unity_extra)
lines = []
for group_name, folders in groups.items():
    sources = []
    for folder in folders:
        sources += sorted((root / folder).rglob("*.cpp"))
    batches = []  # [(names, file count)]
    for source in sources:
        relative = str(source.relative_to(root))
        names = set(name for name, _ in local_names(source.read_text(errors="replace")))
        if relative in alone or names & header_types:
            lines.append(relative + "\t")
            continue
        # The first batch with room and none of this file's names.
        for index, (taken, count) in enumerate(batches):
            if count < batch_size and not (taken & names):
                taken |= names
                batches[index] = (taken, count + 1)
                break
        else:
            index = len(batches)
            batches.append((set(names), 1))
        lines.append("%s\tb%d" % (relative, index))
print("\n".join(lines))
