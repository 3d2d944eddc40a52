#!/usr/bin/env python3
"""Fails when a library reaches above its layer: a file under its folder that includes a header of
a folder it must not know, or a CMake file under its folder that links it to a library it must not
link. Comments don't count. Usage: check_layering.py <widgets|app|editor|app-rooms|logs-rooms|editor-rooms> <source root>

widgets knows nothing of Vorn (no header of core, app, editor or logs; no Vorn library); app may
be used by the editor and the logs but never uses them; the editor never uses the logs.

app-rooms, logs-rooms, editor-rooms: every source file of the library's folder (the few that
assemble it aside) lies in one of its rooms, and includes of that library only headers of its own
room or of a room on a lower level."""

import pathlib
import re
import sys

# library, folder, the files of the folder that aren't the library's, the header folders it must
# not include, whether a linked name is forbidden, and what a passing check says.
LAYERS = {
    "widgets": ("vorn_widgets", "src/widgets", (), ("core", "app", "editor", "logs"),
                lambda name: name.startswith("vorn_") or name.startswith("Vorn::"),
                "src/widgets knows nothing of Vorn"),
    # The program's main.cpp assembles the window from all the libraries.
    "app": ("vorn_app", "src/app", ("main.cpp",), ("editor", "logs"),
            lambda name: name in ("vorn_editor", "vorn_logs", "Vorn::editor", "Vorn::logs"),
            "src/app names neither the editor nor the logs"),
    "editor": ("vorn_editor", "src/editor", (), ("logs",),
               lambda name: name in ("vorn_logs", "Vorn::logs"), "src/editor names no logs"),
}

# The rooms of src/app, src/logs and src/editor, bottom level first, and the files each keeps at
# its top (those that assemble the rooms). A room uses its own files and the rooms of the levels
# below it, never a room of its own level or above, nor a top file.
ROOMS = {
    "app": (
        (
            ("base",),
            ("roots", "runs", "decryption", "updates", "migration"),
            ("panes", "daemon"),
            ("prefs", "import", "window"),
            ("startup",),
        ),
        ("main.cpp",),
    ),
    "logs": (
        (
            ("reader",),
            ("tree", "summary"),
            ("preview",),
            ("outline",),
            ("inspector",),
        ),
        ("LogPanes.h", "LogPanes.cpp"),
    ),
    "editor": (
        (
            ("base",),
            ("actions", "roots", "schedules", "scripts"),
            ("settings",),
            ("rules",),
        ),
        ("EditorPanes.h", "EditorPanes.cpp"),
    ),
}

SOURCE_SUFFIXES = {".h", ".cpp"}
# Every call of a CMake command, with its arguments (no nested parentheses in these files).
CMAKE_CALL = re.compile(r"\b(vorn_add_library|target_link_libraries)\s*\(([^)]*)\)", re.DOTALL)
CMAKE_COMMENT = re.compile(r"#[^\n]*")
# C++ comments, so that an include written in one doesn't count.
CPP_COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.DOTALL)


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def include_violations(folder, program_files, areas):
    include = re.compile(r'^[ \t]*#[ \t]*include\s*[<"]((?:%s)/[^">]+)[">]' % "|".join(areas),
                         re.MULTILINE)
    for path in sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()):
        if str(path.relative_to(folder)) in program_files:
            continue
        text = path.read_text(errors="replace")
        for match in include.finditer(text):
            header = match.group(1)
            area = header.split("/")[0]
            line = text.count("\n", 0, match.start()) + 1
            yield path, line, f'includes "{header}", a header of Vorn\'s {area}'


def link_violations(folder, library, forbidden):
    for path in sorted(folder.rglob("CMakeLists.txt")):
        text = CMAKE_COMMENT.sub(blank, path.read_text(errors="replace"))
        for call in CMAKE_CALL.finditer(text):
            arguments = call.group(2)
            words = list(re.finditer(r"[^\s]+", arguments))
            if not words or words[0].group(0) != library:
                continue
            for word in words[1:]:
                if forbidden(word.group(0)):
                    offset = call.start(2) + word.start()
                    line = text.count("\n", 0, offset) + 1
                    yield path, line, f"{library} links {word.group(0)}"


def room_violations(library, folder):
    levels, top_files = ROOMS[library]
    level_of = {room: level for level, rooms in enumerate(levels) for room in rooms}
    include = re.compile(r'^[ \t]*#[ \t]*include\s*[<"](' + library + r'/[^">]+)[">]', re.MULTILINE)
    for path in sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file()):
        relative = path.relative_to(folder)
        if str(relative) in top_files:
            continue
        room = relative.parts[0] if len(relative.parts) > 1 else None
        if room not in level_of:
            yield path, 1, f"lies in no room of src/{library}"
            continue
        text = CPP_COMMENT.sub(blank, path.read_text(errors="replace"))
        for match in include.finditer(text):
            header = match.group(1)
            parts = header.split("/")
            used = parts[1] if len(parts) > 2 else None
            line = text.count("\n", 0, match.start()) + 1
            if used not in level_of:
                where = "a top file" if parts[-1] in top_files else "which lies in no room"
                yield path, line, f'includes "{header}", {where}'
            elif used != room and level_of[used] >= level_of[room]:
                where = "beside" if level_of[used] == level_of[room] else "above"
                yield path, line, f'includes "{header}" of {used}, a room {where} {room}'


def main():
    if len(sys.argv) == 3 and sys.argv[1].endswith("-rooms") and sys.argv[1][:-6] in ROOMS:
        library = sys.argv[1][:-6]
        root = pathlib.Path(sys.argv[2])
        folder = root / "src" / library
        if not folder.is_dir():
            print(f"{root} has no src/{library}", file=sys.stderr)
            return 2
        found = list(room_violations(library, folder))
        for path, number, what in found:
            print(f"{path.relative_to(root)}:{number}: {what}")
        if found:
            return 1
        print(f"each room of src/{library} uses only the rooms below it")
        return 0
    if len(sys.argv) != 3 or sys.argv[1] not in LAYERS:
        print(__doc__, file=sys.stderr)
        return 2
    library, folder_name, program_files, areas, forbidden, passed = LAYERS[sys.argv[1]]
    root = pathlib.Path(sys.argv[2])
    folder = root / folder_name
    if not folder.is_dir():
        print(f"{root} has no {folder_name}", file=sys.stderr)
        return 2
    found = sorted(list(include_violations(folder, program_files, areas)) +
                   list(link_violations(folder, library, forbidden)),
                   key=lambda v: (str(v[0]), v[1]))
    for path, number, what in found:
        print(f"{path.relative_to(root)}:{number}: {what}")
    if found:
        return 1
    print(passed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
