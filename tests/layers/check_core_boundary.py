#!/usr/bin/env python3
"""Fails when code under src/core names the engine: an engine header, the engine's namespace or
a type the engine declares, even by forward declaration. Comments and string literals don't
count. Usage: check_core_boundary.py <source root>"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".cpp"}
# A type defined at namespace level in an engine header (forward declarations are not).
TYPE_DEFINITION = re.compile(
    r"^(?:template\s*<[^>]*>\s*)?(?:class|struct|enum class|enum|union)\s+([A-Za-z_]\w*)\b(?!\s*;)",
    re.MULTILINE)
ENGINE_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s*[<"]engine/', re.MULTILINE)
COMMENT_OR_STRING = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.DOTALL)


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


def blank(match):
    # Keeps the line breaks so that line numbers still hold.
    return re.sub(r"[^\n]", " ", match.group(0))


def engine_types(engine):
    names = set()
    for path in sources(engine):
        if path.suffix == ".h":
            code = COMMENT_OR_STRING.sub(blank, path.read_text(errors="replace"))
            names.update(TYPE_DEFINITION.findall(code))
    return names


def core_types(core):
    names = set()
    for path in sources(core):
        code = COMMENT_OR_STRING.sub(blank, path.read_text(errors="replace"))
        names.update(TYPE_DEFINITION.findall(code))
    return names


def violations(root):
    core = root / "src" / "core"
    engine = root / "src" / "engine"
    # A name core defines for itself is core's, whatever the engine also calls it.
    forbidden = engine_types(engine) - core_types(core)
    word = re.compile(r"\b(" + "|".join(sorted(map(re.escape, forbidden))) + r")\b") if forbidden else None
    for path in sources(core):
        text = path.read_text(errors="replace")
        for match in ENGINE_INCLUDE.finditer(text):
            yield path, text.count("\n", 0, match.start()) + 1, "includes an engine header"
        code = COMMENT_OR_STRING.sub(blank, text)
        for number, line in enumerate(code.splitlines(), start=1):
            if re.search(r"\bengine\s*::|namespace\s+(?:vorn\s*::\s*)?engine\b", line):
                yield path, number, "names the engine's namespace"
            if word:
                for name in sorted(set(word.findall(line))):
                    yield path, number, f"names the engine type {name}"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    if not (root / "src" / "core").is_dir() or not (root / "src" / "engine").is_dir():
        print(f"{root} has no src/core and src/engine", file=sys.stderr)
        return 2
    found = list(violations(root))
    for path, number, what in found:
        print(f"{path.relative_to(root)}:{number}: {what}")
    if found:
        return 1
    print("src/core names no engine type")
    return 0


if __name__ == "__main__":
    sys.exit(main())
