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

# Clashes the text scan cannot see (an enumerator or a name made by a macro,
# explicit instantiations of members that another file's instantiation of
# the whole class repeats in a batch: clang refuses the second one).
unity_extra = [
    "src/engine/model/AnimTracks.cpp",
    "src/core/io/StringStream.cpp",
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


include_line = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
include_roots = [root / "src", root, root / "tests"]
header_exports = {}  # header path -> names it and its project includes declare


def resolve(name, folder):
    for base in [folder] + include_roots:
        candidate = (base / name).resolve()
        if candidate.is_file():
            return candidate
    return None


def exports(header, visiting):
    # Names a header declares at file scope, with those of the project
    # headers it includes: a file in the same batch sees all of them.
    if header in header_exports:
        return header_exports[header]
    if header in visiting:
        return set()
    visiting.add(header)
    text = header.read_text(errors="replace")
    names = set(name for name, _ in local_names(text))
    for line in text.split("\n"):
        m = include_line.match(line)
        if m:
            included = resolve(m.group(1), header.parent)
            if included is not None:
                names |= exports(included, visiting)
    visiting.discard(header)
    header_exports[header] = names
    return names


def file_local_names(text):
    # Names defined in an unnamed namespace or `static` at file scope. The
    # namespace's end is found by counting braces (a heuristic: braces in
    # strings or comments could mislead it, and then a build error shows).
    names = set()
    depth = 0
    lines = text.split("\n")
    for index, line in enumerate(lines):
        if depth == 0:
            if re.match(r'^namespace\s*\{?\s*$', line) and (
                    line.rstrip().endswith("{") or (index + 1 < len(lines) and lines[index + 1].strip() == "{")):
                depth = 1 if line.rstrip().endswith("{") else -1  # -1: its brace is on the next line
                continue
            if line.startswith("static "):
                names.update(name for name, _ in local_names(line))
            continue
        if depth == -1:
            depth = 1
            continue
        if depth == 1:
            names.update(name for name, _ in local_names(line))
        code = re.sub(r'//.*', '', line)
        depth += code.count("{") - code.count("}")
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
    # Each batch: (names defined in it, file-local names, names its headers
    # declare, file count). A file joins the first batch where none of its
    # definitions meets one of the batch's, and no file-local name of either
    # meets a name the other's headers declare.
    batches = []
    for source in sources:
        relative = str(source.relative_to(root))
        text = source.read_text(errors="replace")
        names = set(name for name, _ in local_names(text))
        if relative in alone or names & header_types:
            lines.append(relative + "\t")
            continue
        own = file_local_names(text)
        seen = set()
        for line in text.split("\n"):
            m = include_line.match(line)
            if m:
                included = resolve(m.group(1), source.parent)
                if included is not None:
                    seen |= exports(included, set())
        for index, (defined, local, declared, count) in enumerate(batches):
            if count < batch_size and not (defined & names) and not (local & seen) and not (own & declared):
                batches[index] = (defined | names, local | own, declared | seen, count + 1)
                break
        else:
            index = len(batches)
            batches.append((set(names), set(own), set(seen), 1))
        lines.append("%s\tb%d" % (relative, index))
print("\n".join(lines))
