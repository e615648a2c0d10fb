#!/usr/bin/python3
"""GNOME's own thumbnail factory (gnome-desktop through GObject introspection) runs tolvaner-thumb from the
thumbnailer entry we install, in its bubblewrap sandbox, and hands back our pixels, not gdk-pixbuf's.

usage: gnome-factory-test.py PROGRAM ENTRY

The factory only runs programs the sandbox holds, which is /usr: the test copies PROGRAM into a folder of its own
under /usr/local/lib for as long as it runs, and puts that folder first on the PATH, which the sandbox keeps, so the
installed entry finds it by name and nothing of the machine's is shadowed. Exits 77 (skipped), saying why, where
the machine cannot do that or cannot run bubblewrap.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
# Inside /usr, which GNOME's sandbox binds, and holding no program of the system's.
PROGRAMS_BASE = "/usr/local/lib"


def skip(why):
    print("SKIPPED: " + why)
    sys.exit(SKIPPED)


def install_program(program):
    if not os.path.isdir(PROGRAMS_BASE) or not os.access(PROGRAMS_BASE, os.W_OK):
        skip("%s, where GNOME's sandbox would see a program, cannot be written (the tests run as root in CI)"
             % PROGRAMS_BASE)
    folder = tempfile.mkdtemp(prefix="tolvaner-factory-test-", dir=PROGRAMS_BASE)
    os.chmod(folder, 0o755)
    shutil.copy(program, os.path.join(folder, "tolvaner-thumb"))
    return folder


def bubblewrap_runs():
    if shutil.which("bwrap") is None:
        return "bubblewrap is not installed"
    probe = subprocess.run(["bwrap", "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib", "--symlink",
                            "usr/lib64", "/lib64", "--symlink", "usr/bin", "/bin", "--proc", "/proc", "--dev", "/dev",
                            "--unshare-all", "--die-with-parent", "/usr/bin/true"], capture_output=True, text=True)
    return "" if probe.returncode == 0 else "bubblewrap cannot run here: " + probe.stderr.strip()


def rgb_of_pixbuf(pixbuf):
    width, height, channels = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_n_channels()
    stride, data = pixbuf.get_rowstride(), pixbuf.get_pixels()
    rows = []
    for y in range(height):
        row = data[y * stride:y * stride + width * channels]
        rows.append(bytes(b for i, b in enumerate(row) if i % channels < 3))
    return width, height, b"".join(rows)


def rgb_of_png(path):
    from PIL import Image
    with Image.open(path) as picture:
        return picture.width, picture.height, picture.convert("RGB").tobytes()


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def make_photographs(folder):
    from PIL import Image
    width, height = 1600, 1067
    picture = Image.new("RGB", (width, height))
    # Fine detail over slow ramps: filters differ in what they keep of it, sampling from blending.
    picture.putdata([((x * 7 + y * 3) % 256 if (x // 3 + y // 3) % 2 else x * 255 // width,
                      y * 255 // height, (x ^ y) & 255) for y in range(height) for x in range(width)])
    upright = os.path.join(folder, "upright photo.jpg")
    picture.save(upright, quality=92)
    turned = os.path.join(folder, "turned.jpg")
    exif = Image.Exif()
    exif[0x0112] = 6
    picture.save(turned, quality=92, exif=exif.tobytes())
    return [(upright, (1600, 1067)), (turned, (1067, 1600))]


def main():
    program, entry = sys.argv[1], sys.argv[2]
    cannot = bubblewrap_runs()
    if cannot:
        skip(cannot + "; GNOME's factory runs every thumbnailer through it")
    folder = install_program(program)
    try:
        return run_factory(program, entry, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_factory(program, entry, folder):
    import gi
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import Gio, GLib, GnomeDesktop

    installed = os.path.join(folder, "tolvaner-thumb")

    home = tempfile.mkdtemp(prefix="gnome-factory-")
    os.environ.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                      XDG_DATA_DIRS="/usr/local/share:/usr/share",
                      PATH=folder + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
    entries = os.path.join(home, "data", "thumbnailers")
    os.makedirs(entries)
    shutil.copy(entry, os.path.join(entries, "tolvaner.thumbnailer"))
    failures = []

    sizes = [(GnomeDesktop.DesktopThumbnailSize.NORMAL, 128), (GnomeDesktop.DesktopThumbnailSize.LARGE, 256)]
    for photograph, (shown_width, shown_height) in make_photographs(home):
        uri = Gio.File.new_for_path(photograph).get_uri()
        for size, side in sizes:
            factory = GnomeDesktop.DesktopThumbnailFactory.new(size)
            name = "%s at %d" % (os.path.basename(photograph), side)
            failed_before = len(failures)
            if not factory.can_thumbnail(uri, "image/jpeg", 0):
                failures.append(name + ": the factory finds no thumbnailer for image/jpeg")
                continue
            width, height, pixels = rgb_of_pixbuf(factory.generate_thumbnail(uri, "image/jpeg", None))
            expected = (side, round(shown_height * side / shown_width)) if shown_width >= shown_height else \
                (round(shown_width * side / shown_height), side)
            if (width, height) != expected:
                failures.append("%s: %dx%d, not %dx%d" % (name, width, height, *expected))
                continue
            ours = os.path.join(home, "ours.png")
            subprocess.run([installed, "--thumbnailer", str(side), photograph, ours], check=True)
            if rgb_of_png(ours)[2] != pixels:
                failures.append(name + ": the factory's pixels are not tolvaner-thumb's")
            theirs = os.path.join(home, "gdk.png")
            subprocess.run(["gdk-pixbuf-thumbnailer", "-s", str(side), photograph, theirs], check=True)
            gdk = rgb_of_png(theirs)
            if gdk[:2] == (width, height) and mean_difference(gdk[2], pixels) < 1.0:
                failures.append(name + ": gdk-pixbuf's thumbnail is as good as the same, so it cannot tell us apart")
            if len(failures) == failed_before:
                print("%s: %dx%d from tolvaner-thumb in the sandbox" % (name, width, height))

    # The sandbox holds only /usr: the same entry naming a program elsewhere makes the factory fail, which shows
    # that the thumbnails above were made inside it.
    with open(os.path.join(entries, "tolvaner.thumbnailer"), "w") as outside:
        outside.write("[Thumbnailer Entry]\nTryExec=%s\nExec=%s --thumbnailer %%s %%i %%o\nMimeType=image/jpeg;\n"
                      % (program, program))
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    uri = Gio.File.new_for_path(os.path.join(home, "turned.jpg")).get_uri()
    try:
        factory.generate_thumbnail(uri, "image/jpeg", None)
        failures.append("a program outside /usr made a thumbnail: the factory ran it without its sandbox")
    except GLib.Error as error:
        print("outside /usr, as the sandbox should have it: " + error.message)

    shutil.rmtree(home)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
