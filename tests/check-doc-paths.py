#!/usr/bin/env python3
"""Checks that every file or folder a document names in backticks exists, so
that the maintainers' guides stay true as the tree moves.

    tests/check-doc-paths.py ROOT DOCUMENT...

A name counts as a path when it contains a slash and no space; a trailing
slash names a folder, `*` and a placeholder such as `<name>` match as `*`
does in a shell, a name that is not found from the root is looked for in the
folder named last before it on the same line (`src/engine/` ... `render/`)
or in a room below that folder (`game/units/` ... `Unit.h` in `unit/`),
and "build/..." names are the build's own output and are skipped."""
import glob
import os
import re
import sys

root = sys.argv[1]
missing = []
for document in sys.argv[2:]:
    text = open(os.path.join(root, document), encoding="utf-8").read()
    for number, line in enumerate(text.split("\n"), 1):
        base = None
        for name in re.findall(r"`([^`\s]+)`", line):
            if "/" not in name or name.startswith(("build/", "http")):
                continue
            pattern = re.sub(r"<[^>]*>", "*", name.rstrip("/"))
            if glob.glob(os.path.join(root, pattern)):
                if name.endswith("/"):
                    base = pattern
            elif base is None or not (glob.glob(os.path.join(root, base, pattern)) or
                                      glob.glob(os.path.join(root, base, "**", pattern), recursive=True)):
                missing.append("%s:%d: %s" % (document, number, name))
for line in missing:
    print(line)
print("%d named paths missing" % len(missing))
sys.exit(1 if missing else 0)
