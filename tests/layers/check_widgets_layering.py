#!/usr/bin/env python3
"""Fails when the widgets library knows Vorn: a file under src/widgets that includes a header of
src/core, src/app, src/editor or src/logs, or a CMake file under src/widgets that links
vorn_widgets to a Vorn library. Comments don't count. Usage: check_widgets_layering.py <source root>"""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".cpp"}
VORN_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s*[<"]((?:core|app|editor|logs)/[^">]+)[">]',
                          re.MULTILINE)
# Every call of a CMake command, with its arguments (no nested parentheses in these files).
CMAKE_CALL = re.compile(r"\b(vorn_add_library|target_link_libraries)\s*\(([^)]*)\)", re.DOTALL)
CMAKE_COMMENT = re.compile(r"#[^\n]*")


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def include_violations(widgets):
    for path in sorted(p for p in widgets.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()):
        text = path.read_text(errors="replace")
        for match in VORN_INCLUDE.finditer(text):
            header = match.group(1)
            area = header.split("/")[0]
            line = text.count("\n", 0, match.start()) + 1
            yield path, line, f'includes "{header}", a header of Vorn\'s {area}'


def link_violations(widgets):
    for path in sorted(widgets.rglob("CMakeLists.txt")):
        text = CMAKE_COMMENT.sub(blank, path.read_text(errors="replace"))
        for call in CMAKE_CALL.finditer(text):
            arguments = call.group(2)
            words = list(re.finditer(r"[^\s]+", arguments))
            if not words or words[0].group(0) != "vorn_widgets":
                continue
            for word in words[1:]:
                if word.group(0).startswith("vorn_") or word.group(0).startswith("Vorn::"):
                    offset = call.start(2) + word.start()
                    line = text.count("\n", 0, offset) + 1
                    yield path, line, f"vorn_widgets links {word.group(0)}"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    widgets = root / "src" / "widgets"
    if not widgets.is_dir():
        print(f"{root} has no src/widgets", file=sys.stderr)
        return 2
    found = sorted(list(include_violations(widgets)) + list(link_violations(widgets)),
                   key=lambda v: (str(v[0]), v[1]))
    for path, number, what in found:
        print(f"{path.relative_to(root)}:{number}: {what}")
    if found:
        return 1
    print("src/widgets knows nothing of Vorn")
    return 0


if __name__ == "__main__":
    sys.exit(main())
