"""The panorama behind the add-on, without Blender: rendered through the Python package in bands
of rows (so that progress can be told and a render stopped between bands) and written as a
16-bit PNG or a float OpenEXR file of linear samples.

Debian's Blender embeds Debian's own Python 3.11, the interpreter the package's extension is
built for, so the package is imported into Blender's process as it is into /usr/bin/python3.
A package that cannot render the equirectangular projection yet hands the render to the host
program's `vellastrix sky --projection equirect`, which writes the file itself.
"""

import importlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np

# Blender's world texture takes the equirectangular panorama: its centre looks along +X, its top
# is +Z, its width twice its height.
PROJECTION = "equirect"
BANDS = 32


class Cancelled(Exception):
    """The render was stopped between two bands."""


def load_package(folder=""):
    """The vellastrix package, from `folder` (the one that holds it) when given, else from the
    interpreter's own paths (/usr/local/lib/python3.11/dist-packages after cmake --install)."""
    if folder:
        folder = os.path.abspath(folder)
        if folder not in sys.path:
            sys.path.insert(0, folder)
        package = sys.modules.get("vellastrix")
        if package is not None and not os.path.abspath(package.__file__).startswith(folder + os.sep):
            raise ImportError(f"another vellastrix package is already loaded ({package.__file__}); "
                              "restart Blender to use the one in " + folder)
    return importlib.import_module("vellastrix")


def package_has_projection(package):
    try:
        package.render(2, 1, projection=PROJECTION, threads=1)
        return True
    except NotImplementedError:
        return False


def find_program(package, program=""):
    """The host program: `program` when given, else `vellastrix` on the PATH, else the one of the
    build tree that holds the package (build/python/vellastrix -> build/apps/vellastrix)."""
    if program:
        return program
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(package.__file__))))
    beside = os.path.join(build, "apps", "vellastrix", "vellastrix")
    found = shutil.which("vellastrix") or (beside if os.access(beside, os.X_OK) else None)
    if found is None:
        raise RuntimeError("the vellastrix package cannot render the equirectangular projection "
                           "and no vellastrix program was found to render it (set it in the "
                           "add-on's preferences)")
    return found


def render_file(package, path_stem, width, settings, depth, progress=lambda fraction: None,
                cancelled=lambda: False, program=""):
    """Renders the width x width/2 panorama into path_stem + .png (depth 16) or .exr (32) and
    returns the path. `progress` is called with the fraction done; `cancelled` is asked between
    bands (between progress lines of the program)."""
    if package_has_projection(package):
        return write(path_stem, _render_bands(package, width, settings, depth, progress, cancelled))
    return _render_program(find_program(package, program), package, path_stem, width, settings,
                           depth, progress, cancelled)


def _render_bands(package, width, settings, depth, progress, cancelled):
    height = max(1, width // 2)
    out = np.empty((height, width, 3), np.uint16 if depth == 16 else np.float32)
    bands = min(BANDS, height)
    for band in range(bands):
        if cancelled():
            raise Cancelled()
        top, bottom = band * height // bands, (band + 1) * height // bands
        out[top:bottom] = package.render(width, height, rect=(top, 0, bottom, width),
                                         projection=PROJECTION, depth=depth, settings=settings)
        progress((band + 1) / bands)
    return out


def _render_program(program, package, path_stem, width, settings, depth, progress, cancelled):
    """`vellastrix sky` with the settings as an action file; its progress lines read as it goes.
    The arguments are a list (no shell), the file names ours."""
    kind = "png" if depth == 16 else "exr"
    path = f"{path_stem}.{kind}"
    part = path + ".part"  # renamed once whole, as write() does
    with tempfile.TemporaryDirectory() as scratch:
        actions = os.path.join(scratch, "settings.json")
        package.write_actions(actions, settings)
        command = [program, "sky", "--projection", PROJECTION, "--size", str(width),
                   "--depth", str(depth), "--format", kind, "--play", actions, "--progress", part]
        with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True) as run:
            messages = []
            for line in run.stderr:
                if cancelled():
                    run.terminate()
                    run.wait()
                    if os.path.exists(part):
                        os.remove(part)
                    raise Cancelled()
                line = line.strip()
                if line.startswith("vellastrix: ") and line.endswith("%") and line[12:-1].isdigit():
                    progress(int(line[12:-1]) / 100)
                elif line:
                    messages.append(line)
    if run.returncode != 0:
        if os.path.exists(part):
            os.remove(part)
        raise RuntimeError(" ".join(messages) or f"vellastrix sky ended with status {run.returncode}")
    os.replace(part, path)
    return path


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png16(path, image):
    """A 16-bit RGB PNG of (rows, columns, 3) uint16 samples."""
    rows, columns, _ = image.shape
    samples = image.astype(">u2")
    raw = b"".join(b"\x00" + samples[y].tobytes() for y in range(rows))
    header = struct.pack(">IIBBBBB", columns, rows, 16, 2, 0, 0, 0)
    _write(path, b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 6))
           + _chunk(b"IEND", b""))


def _attribute(name, kind, value):
    return name.encode() + b"\0" + kind.encode() + b"\0" + struct.pack("<i", len(value)) + value


_EXR_LINES_PER_BLOCK = 16  # ZIP compression: blocks of 16 rows


def _exr_zip(block):
    """OpenEXR's ZIP compression of one block: the bytes split into even and odd halves, each
    byte replaced by its difference from the one before (plus 128), then deflated."""
    data = np.frombuffer(block, np.uint8)
    split = np.concatenate([data[0::2], data[1::2]])
    delta = split.copy()
    delta[1:] = (split[1:].astype(np.int16) - split[:-1] + 128).astype(np.uint8)
    packed = zlib.compress(delta.tobytes(), 6)
    return packed if len(packed) < len(block) else block


def write_exr(path, image):
    """A ZIP-compressed scanline OpenEXR file of (rows, columns, 3) float32 samples: channels
    R, G, B of 32-bit floats, linear."""
    rows, columns, _ = image.shape
    channels = b"".join(name + b"\0" + struct.pack("<iB3xii", 2, 0, 1, 1) for name in (b"B", b"G", b"R"))
    window = struct.pack("<iiii", 0, 0, columns - 1, rows - 1)
    header = (b"\x76\x2f\x31\x01" + struct.pack("<i", 2)
              + _attribute("channels", "chlist", channels + b"\0")
              + _attribute("compression", "compression", b"\x03")
              + _attribute("dataWindow", "box2i", window)
              + _attribute("displayWindow", "box2i", window)
              + _attribute("lineOrder", "lineOrder", b"\x00")
              + _attribute("pixelAspectRatio", "float", struct.pack("<f", 1.0))
              + _attribute("screenWindowCenter", "v2f", struct.pack("<ff", 0.0, 0.0))
              + _attribute("screenWindowWidth", "float", struct.pack("<f", 1.0)) + b"\0")
    # Each row holds its channels one after another, in the header's (alphabetical) order.
    planar = np.ascontiguousarray(image[:, :, ::-1].transpose(0, 2, 1), dtype="<f4")
    blocks = []
    for top in range(0, rows, _EXR_LINES_PER_BLOCK):
        data = _exr_zip(planar[top:top + _EXR_LINES_PER_BLOCK].tobytes())
        blocks.append(struct.pack("<ii", top, len(data)) + data)
    at = len(header) + 8 * len(blocks)
    offsets = []
    for block in blocks:
        offsets.append(struct.pack("<Q", at))
        at += len(block)
    _write(path, header + b"".join(offsets) + b"".join(blocks))


def _write(path, data):
    """Writes the file under a temporary name beside it and renames it, so that a file Blender
    has open is never seen half-written."""
    part = path + ".part"
    with open(part, "wb") as f:
        f.write(data)
    os.replace(part, path)


def write(path_stem, image):
    """Writes the panorama as path_stem + .png (uint16) or .exr (float32); returns the path."""
    if image.dtype == np.uint16:
        path = path_stem + ".png"
        write_png16(path, image)
    else:
        path = path_stem + ".exr"
        write_exr(path, image)
    return path
