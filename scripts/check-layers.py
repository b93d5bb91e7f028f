#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a folder on a higher floor.

The folders of src/ stand on floors; a file may include headers of its own floor and of the floors
below it, never of one above. Each offending include is printed with its file and line. The few
includes that stay upward on purpose are listed in EXCEPTIONS with their reason; an exception that
no longer matches any include is an error too, so the list only shrinks.

  scripts/check-layers.py [--root CHECKOUT]
"""
import argparse
import fnmatch
import os
import re
import sys

# Bottom to top. Folders on one floor may include one another.
FLOORS = [
    ("core",),                # values, code, compiler, virtual machine
    ("platform",),            # the platform interfaces and their backends
    ("library",),             # the data library: buffers, streams, files, ini, JSON, data structures
    ("settings",),            # the command line and the program's paths
    ("input",),               # keyboard, mouse, virtual buttons, recording, the view mappings
    ("world",),               # game data, objects, instances, rooms, the run loop
    ("graphics", "audio"),
    ("physics", "net"),
    ("shell",),               # window, message pump, dialogs, high scores, services, debugger
    ("builtins", "game"),     # built-in families spanning subsystems; the game's routines
    ("program",),             # program entry, start-up and module wiring
]

# (file pattern, include pattern, reason): upward includes that stay.
EXCEPTIONS = [
    ("src/core/*", "library/Buffer_Interface.h",
     "buffer values, buffer-backed lists and the debugger's code buffers use the buffer interface"),
    ("src/core/code/Script_Main.cpp", "library/Stream_Byte.h",
     "a compiled script keeps its code in a byte stream"),
    ("src/input/Window_ViewMapping.cpp", "graphics/device/Graphics_Display.h",
     "the mapping scales by the window and surface sizes that the display keeps"),
    ("src/world/rooms/Room_Draw.cpp", "graphics/*",
     "drawing the room goes straight to the graphics device"),
    ("src/world/variables/*", "graphics/device/Graphics_Display.h",
     "built-in variables read and set the display's sizes"),
    ("src/world/motion/Motion_Grid.cpp", "graphics/device/Colour_Draw.h",
     "a motion grid draws itself"),
    ("src/graphics/sprites/*_Main.h", "net/Http_Request.h",
     "sprites and backgrounds added from a URL wait on an HTTP request"),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of():
    floors = {}
    for level, folders in enumerate(FLOORS):
        for folder in folders:
            floors[folder] = level
    return floors


def exception_for(path, header):
    for index, (file_pattern, include_pattern, _) in enumerate(EXCEPTIONS):
        if fnmatch.fnmatchcase(path, file_pattern) and fnmatch.fnmatchcase(header, include_pattern):
            return index
    return None


def check(root):
    floors = floor_of()
    problems = []
    used = set()
    files = 0
    src = os.path.join(root, "src")
    for top in sorted(os.listdir(src)):
        if os.path.isdir(os.path.join(src, top)) and top not in floors:
            problems.append(f"src/{top}/: the folder stands on no floor; add it to FLOORS in {sys.argv[0]}")
    for folder, _, names in sorted(os.walk(src)):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(folder, name)
            path = os.path.relpath(full, root).replace(os.sep, "/")
            own = path.split("/")[1]
            if own not in floors:
                continue
            files += 1
            with open(full, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    header = match.group(1)
                    target = header.split("/")[0]
                    if target not in floors or floors[target] <= floors[own]:
                        continue
                    index = exception_for(path, header)
                    if index is not None:
                        used.add(index)
                        continue
                    problems.append(f'{path}:{number}: includes "{header}": {target} stands above {own}')
    for index, (file_pattern, include_pattern, reason) in enumerate(EXCEPTIONS):
        if index not in used:
            problems.append(f"exception {file_pattern} -> {include_pattern} ({reason}) matches no include any "
                            "more: remove it")
    return problems, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    problems, files = check(args.root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} problem(s); a folder includes only from its own floor or below")
        return 1
    print(f"layers: {files} files, every include on its own floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
