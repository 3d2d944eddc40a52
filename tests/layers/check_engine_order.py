#!/usr/bin/env python3
"""Fails when an engine folder includes a header of a folder above it in the engine's order, or
when a folder of the engine has no place in that order. The files directly in src/engine are the
program's own and stand above every folder. Comments don't count.
Usage: check_engine_order.py <source root>"""

import pathlib
import re
import sys

# The engine's folders from the bottom up: each may include only its own headers and those of the
# folders before it. The copier is a library of its own; base holds the process's state and the
# run-state types every folder shares; the roots' engines make the items of their roots.
ORDER = ("copier", "base", "catalog", "mail", "roots", "items", "rootengines", "rules", "runlog",
         "scan", "running", "run", "server", "actions")

SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s*[<"]engine/([^">]+)[">]', re.MULTILINE)
# Block and line comments, blanked so that line numbers stay.
COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.DOTALL)


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def place(parts):
    """The rank of a file or header named by its parts below src/engine; the program's own files
    rank above every folder, an unknown folder ranks nowhere (None)."""
    if len(parts) == 1:
        return len(ORDER)
    return ORDER.index(parts[0]) if parts[0] in ORDER else None


def violations(engine):
    unknown = sorted({p.relative_to(engine).parts[0] for p in engine.rglob("*")
                      if p.is_file() and len(p.relative_to(engine).parts) > 1
                      and p.relative_to(engine).parts[0] not in ORDER})
    for folder in unknown:
        yield engine / folder, 0, f"{folder} has no place in the engine's order"
    for path in sorted(p for p in engine.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()):
        parts = path.relative_to(engine).parts
        rank = place(parts)
        if rank is None:
            continue
        text = COMMENT.sub(blank, path.read_text(errors="replace"))
        for match in INCLUDE.finditer(text):
            header = match.group(1).split("/")
            header_rank = place(header)
            if header_rank is None or header_rank <= rank:
                continue
            line = text.count("\n", 0, match.start()) + 1
            above = "the program's own files" if len(header) == 1 else header[0]
            yield path, line, (f'includes "engine/{match.group(1)}" of {above}, '
                               f"above {parts[0] if len(parts) > 1 else 'the program'}")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    engine = root / "src/engine"
    if not engine.is_dir():
        print(f"{root} has no src/engine", file=sys.stderr)
        return 2
    found = list(violations(engine))
    for path, number, what in found:
        print(f"{path.relative_to(root)}:{number}: {what}")
    if found:
        return 1
    print("every engine folder includes only folders below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
