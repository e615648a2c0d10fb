#!/usr/bin/env python3
"""The layer check passes on the real tree and fails on each kind of upward include planted in a copy.

usage: check-layers-test.py SOURCE_ROOT QT_INCLUDE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

root, qt_include = sys.argv[1], sys.argv[2]
checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.py")
layers = ["base", "memory", "graphics", "codec", "files", "thumbnail", "engine", "vcl", "ui", "app", "cli"]
failures = []


def run(tree):
    return subprocess.run([sys.executable, checker, tree, qt_include], capture_output=True, text=True)


real = run(root)
if real.returncode != 0:
    failures.append("the real tree fails the check:\n" + real.stdout)

# (folder, planted line, whether the check must refuse it)
cases = [
    ("base", '#include "memory/MemoryBudget.h"', True),
    ("base", "#include <QString>", True),
    ("memory", '#include "graphics/TBitmap.h"', True),
    ("memory", "#include <QImage>", True),
    ("graphics", '#include "codec/JpegDecoder.h"', True),
    ("graphics", "#include <QWidget>", True),
    # The engine's rooms, in their order.
    ("codec", '#include "files/FileContents.h"', True),
    ("codec", '#include "thumbnail/ThumbnailSize.h"', True),
    ("codec", '#include "engine/TJPEGImage.h"', True),
    ("files", '#include "thumbnail/ThumbnailSize.h"', True),
    ("files", '#include "engine/ThumbnailFile.h"', True),
    ("files", "#include <QImage>", True),
    ("thumbnail", '#include "files/ThumbnailName.h"', True),
    ("thumbnail", '#include "engine/TJPEGImage.h"', True),
    ("engine", '#include "vcl/TForm.h"', True),
    ("engine", '#include "cli/CommandLine.h"', True),
    ("engine", "#include <QApplication>", True),
    ("vcl", '#include "engine/TJPEGImage.h"', True),
    ("vcl", '#include "codec/JpegDecoder.h"', True),
    ("cli", '#include "vcl/TForm.h"', True),
    ("cli", '#include "ui/Unit1.h"', True),
    ("ui", '#include "app/CommandLine.h"', True),
    ("graphics", '#include "memory/MemoryBudget.h"', False),
    ("thumbnail", '#include "codec/JpegDecoder.h"', False),
    ("files", '#include "codec/JpegHeader.h"', False),
    ("engine", '#include "files/ThumbnailName.h"', False),
    ("engine", '#include "thumbnail/ThumbnailSize.h"', False),
    ("engine", "#include <QImage>", False),
    ("ui", '#include "engine/TJPEGImage.h"', False),
    ("cli", '#include "engine/TJPEGImage.h"', False),
]
for folder, line, refused in cases:
    with tempfile.TemporaryDirectory() as tree:
        for layer in layers:
            os.makedirs(os.path.join(tree, layer))
        with open(os.path.join(tree, folder, "Planted.cpp"), "w") as planted:
            planted.write("// planted\n" + line + "\n")
        result = run(tree)
        if refused and (result.returncode != 1 or f"{folder}/Planted.cpp:2:" not in result.stdout):
            failures.append(f"{line} in {folder}/ was not refused: exit {result.returncode}, {result.stdout!r}")
        if not refused and result.returncode != 0:
            failures.append(f"{line} in {folder}/ was refused: {result.stdout!r}")

# A tree without the layers' folders is no proof of anything.
with tempfile.TemporaryDirectory() as tree:
    if run(tree).returncode == 0:
        failures.append("an empty tree passed the check")

for failure in failures:
    print("FAILED: " + failure)
print(f"{len(cases) + 2 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
