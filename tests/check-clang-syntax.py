#!/usr/bin/env python3
"""Every translation unit of a build tree, compiled by clang as far as its
syntax and semantics (-fsyntax-only: no code is generated), so that code
GCC accepts and clang refuses (the fuzz compiler) fails here.

    check-clang-syntax.py CLANG BUILD_DIR [JOBS]

Reads BUILD_DIR/compile_commands.json, runs each command with CLANG in
place of the compiler, lists every translation unit with an error and exits
1 when there is one. Exits 77 when CLANG is not installed."""

import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def clang_command(clang, entry, headers):
    """The entry's command for clang; headers is a folder for copies of
    the precompiled headers' texts."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = [clang]
    skip = False
    for i, word in enumerate(words[1:], 1):
        if skip:
            skip = False
            continue
        if word == "-o":
            skip = True
            continue
        if word == "-c":
            continue
        # GCC's precompiled header beside a shared header is no clang
        # header file: clang reads a copy of the header's text, where no
        # precompiled file lies beside it.
        if words[i - 1] == "-include" and word.endswith("cmake_pch.hxx"):
            copy = os.path.join(headers, word.replace(os.sep, "_"))
            if not os.path.exists(copy):
                shutil.copyfile(word, copy)
            word = copy
        out.append(word)
    out += ["-fsyntax-only", "-w"]
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    clang, build = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else max(1, (os.cpu_count() or 2) // 2)
    if shutil.which(clang) is None:
        print(f"{clang} not found: scripts/install-deps --fuzz")
        return 77
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if not e["file"].endswith("cmake_pch.hxx.cxx")]

    headers = tempfile.mkdtemp(prefix="clang-syntax-")
    # Copied before the workers start, so no two copy the same header.
    for entry in entries:
        clang_command(clang, entry, headers)

    def compile_one(entry):
        result = subprocess.run(clang_command(clang, entry, headers), cwd=entry["directory"], capture_output=True,
                                text=True)
        return entry["file"], result.returncode, result.stderr

    failed = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, code, errors in pool.map(compile_one, entries):
            if code != 0:
                failed.append(name)
                sys.stdout.write(errors)
    shutil.rmtree(headers, ignore_errors=True)
    for name in failed:
        print(f"clang refuses {name}")
    print(f"{len(entries) - len(failed)} of {len(entries)} translation units compile with {clang}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
