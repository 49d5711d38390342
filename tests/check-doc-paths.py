#!/usr/bin/env python3
"""Checks that every file or folder a document names in backticks exists, so
that the maintainers' guides stay true as the tree moves.

    tests/check-doc-paths.py ROOT DOCUMENT...

A name counts as a path when it contains a slash and no space; a trailing
slash names a folder, `*` and a placeholder such as `<name>` match as `*`
does in a shell, a name that is not found from the root is looked for in the
folder named last before it on the same line (`src/engine/` ... `render/`)
or in a room below that folder (`game/units/` ... `Unit.h` in `unit/`),
or under `data/` (the game's data names are relative to it). The build's
and the running game's own output ("build/...", "build-sanitize/...",
"data/home/...", "data/Log/...") and names outside the tree ("~/...",
"$VAR/...", "../...") are skipped.

A class name in backticks (`GWorld`, `GGameLogic::Update`) must be
declared as a class or struct somewhere in the code, and a member named
after it must appear in a file that declares the class or as
"Class::Member" anywhere."""
import glob
import os
import re
import sys

root = sys.argv[1]
SKIPPED_PREFIXES = ("build/", "build-", "http", "data/home/", "data/Log/", "~", "$", "../")
CODE_FOLDERS = ("src", "game", "frontend", "tools", "tests", "bench")
CLASS_NAME = re.compile(r"^(G[A-Z]\w*)(?:::(~?\w+))?(?:\(\))?$")
_declarations = None


def declarations():
    """Class and struct names of the code, each with the files declaring it."""
    global _declarations
    if _declarations is None:
        _declarations = {}
        declared = re.compile(r"\b(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?(G\w+)\b(?!\s*;)")
        for folder in CODE_FOLDERS:
            for path in glob.glob(os.path.join(root, folder, "**", "*.*"), recursive=True):
                if not path.endswith((".h", ".cpp")):
                    continue
                text = open(path, encoding="utf-8", errors="replace").read()
                for name in set(declared.findall(text)):
                    _declarations.setdefault(name, []).append((path, text))
    return _declarations


def class_name_exists(cls, member):
    places = declarations().get(cls)
    if not places:
        return False
    if member is None:
        return True
    word = re.compile(r"\b%s\b" % re.escape(member))
    if any(word.search(text) for _, text in places):
        return True
    qualified = "%s::%s" % (cls, member)
    for name_places in declarations().values():
        if any(qualified in text for _, text in name_places):
            return True
    return False


missing = []
for document in sys.argv[2:]:
    text = open(os.path.join(root, document), encoding="utf-8").read()
    for number, line in enumerate(text.split("\n"), 1):
        base = None
        for name in re.findall(r"`([^`\s]+)`", line):
            named_class = CLASS_NAME.match(name)
            if named_class:
                if not class_name_exists(named_class.group(1), named_class.group(2)):
                    missing.append("%s:%d: %s" % (document, number, name))
                continue
            if "/" not in name or name.startswith(SKIPPED_PREFIXES):
                continue
            pattern = re.sub(r"<[^>]*>", "*", name.rstrip("/"))
            if glob.glob(os.path.join(root, pattern)):
                if name.endswith("/"):
                    base = pattern
            elif glob.glob(os.path.join(root, "data", pattern)):
                continue
            elif base is None or not (glob.glob(os.path.join(root, base, pattern)) or
                                      glob.glob(os.path.join(root, base, "**", pattern), recursive=True)):
                missing.append("%s:%d: %s" % (document, number, name))
for line in missing:
    print(line)
print("%d named paths and classes missing" % len(missing))
sys.exit(1 if missing else 0)
