#!/usr/bin/env python3
"""Fails when the map of the source tree (docs/architecture.md) names a path of the repository
that doesn't exist, so the map can't go on sending a newcomer to files that moved.
Usage: check_map_paths.py <source root>

A path is a quoted `...` token that starts with one of the repository's top folders; tokens
with a placeholder (<...>) or a pattern (*) are no paths."""

import pathlib
import re
import sys

TOP_FOLDERS = ("src", "tests", "docs", "scripts", "bench", "fuzz", "share", "cmake")
PATH = re.compile(r"`((?:%s)/[^`\s]*)`" % "|".join(TOP_FOLDERS))


def missing_paths(root, doc):
    for number, line in enumerate(doc.read_text().splitlines(), start=1):
        for match in PATH.finditer(line):
            path = match.group(1)
            if "<" in path or "*" in path:
                continue
            if not (root / path.rstrip("/")).exists():
                yield number, path


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    doc = root / "docs" / "architecture.md"
    if not doc.is_file():
        print(f"{root} has no docs/architecture.md", file=sys.stderr)
        return 2
    found = list(missing_paths(root, doc))
    for number, path in found:
        print(f"docs/architecture.md:{number}: names {path}, which doesn't exist")
    if found:
        return 1
    print("every path docs/architecture.md names exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
