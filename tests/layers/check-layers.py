#!/usr/bin/env python3
"""Fails when product code includes from a layer above its own, or Qt where its layer has none.

usage: check-layers.py SOURCE_ROOT QT_INCLUDE_DIR
Prints one line per offending include (file:line: what and why) and exits 1; exits 0 when every include points
downwards.
"""
import os
import re
import sys

# Each product folder, with the project folders it may include from (itself always) and the Qt modules it may
# use. Folders not named here (tests, bench, fuzz, resources) are not product layers.
LAYERS = {
    "base": ([], []),
    "memory": (["base"], []),
    "graphics": (["base", "memory"], ["QtCore", "QtGui"]),
    # The engine's rooms: the codec lowest; files and thumbnail use it, not each other; the step that makes a
    # thumbnail file (engine) sequences them.
    "codec": (["base", "memory", "graphics"], ["QtCore", "QtGui"]),
    "files": (["base", "memory", "codec"], []),
    "thumbnail": (["base", "memory", "graphics", "codec"], ["QtCore", "QtGui"]),
    "engine": (["base", "memory", "graphics", "codec", "files", "thumbnail"], ["QtCore", "QtGui"]),
    "vcl": (["base", "memory", "graphics"], ["QtCore", "QtGui", "QtWidgets"]),
    "ui": (["base", "memory", "graphics", "codec", "files", "thumbnail", "engine", "vcl"],
           ["QtCore", "QtGui", "QtWidgets"]),
    "app": (["base", "memory", "graphics", "codec", "files", "thumbnail", "engine", "vcl", "ui"],
            ["QtCore", "QtGui", "QtWidgets", "QtDBus"]),
    "cli": (["base", "memory", "graphics", "codec", "files", "thumbnail", "engine"], ["QtCore", "QtGui"]),
}
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
ANGLED = re.compile(r'^\s*#\s*include\s+<(Q[A-Za-z0-9]*)>')


def qt_module_of(header, qt_include):
    for module in sorted(os.listdir(qt_include)):
        if os.path.isfile(os.path.join(qt_include, module, header)):
            return module
    return None


def main():
    root, qt_include = sys.argv[1], sys.argv[2]
    problems = []
    checked = 0
    for layer, (below, qt_modules) in LAYERS.items():
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            problems.append(f"{layer}/: the layer's folder is missing")
            continue
        for dirpath, _, names in os.walk(folder):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                shown = os.path.relpath(path, root)
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        quoted = QUOTED.match(line)
                        if quoted and quoted.group(1) != layer and quoted.group(1) not in below:
                            problems.append(f"{shown}:{number}: includes from {quoted.group(1)}/, "
                                            f"which {layer}/ must not use")
                        angled = ANGLED.match(line)
                        if angled:
                            module = qt_module_of(angled.group(1), qt_include)
                            if module is not None and module not in qt_modules:
                                problems.append(f"{shown}:{number}: includes <{angled.group(1)}> of {module}, "
                                                f"which {layer}/ must not use")
    for problem in problems:
        print(problem)
    if checked == 0:
        print("no product source found under " + root)
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
