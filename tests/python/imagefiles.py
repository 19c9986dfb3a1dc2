"""The few image files the tests hand to and take from the host program: PNG of 8 or 16 bits
and uncompressed float TIFF, 1 to 4 channels, read into and written from numpy arrays."""

import struct
import zlib

import numpy as np

_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_PNG_COLOUR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}  # channels -> colour type


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, image):
    image = image if image.ndim == 3 else image[:, :, None]
    rows, columns, channels = image.shape
    depth = 16 if image.dtype == np.uint16 else 8
    samples = image.astype(">u2" if depth == 16 else "u1")
    raw = b"".join(b"\x00" + samples[y].tobytes() for y in range(rows))
    header = struct.pack(">IIBBBBB", columns, rows, depth, _PNG_COLOUR_TYPES[channels], 0, 0, 0)
    with open(path, "wb") as f:
        f.write(_PNG_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw))
                + _chunk(b"IEND", b""))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))


def read_png(path):
    """(rows, columns, channels) of uint8 or uint16 (non-interlaced, no palette)."""
    data = open(path, "rb").read()
    assert data[:8] == _PNG_SIGNATURE, path
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            columns, rows, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    assert interlace == 0 and depth in (8, 16), path
    channels = {v: k for k, v in _PNG_COLOUR_TYPES.items()}[colour]
    step = channels * depth // 8
    stride = columns * step
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(rows, stride + 1)
    out = np.zeros((rows, stride), np.int32)
    previous = np.zeros(stride, np.int32)
    for y in range(rows):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        row = np.zeros(stride, np.int32)
        if kind in (0, 2):  # none and up need no left neighbour
            row = (line + (previous if kind == 2 else 0)) & 0xFF
        else:
            for x in range(0, stride, step):
                left = row[x - step:x] if x else np.zeros(step, np.int32)
                up = previous[x:x + step]
                upleft = previous[x - step:x] if x else np.zeros(step, np.int32)
                guess = {1: left, 3: (left + up) // 2, 4: _paeth(left, up, upleft)}[kind]
                row[x:x + step] = (line[x:x + step] + guess) & 0xFF
        out[y] = previous = row
    samples = out.astype(np.uint8).tobytes()
    dtype = ">u2" if depth == 16 else "u1"
    image = np.frombuffer(samples, dtype).reshape(rows, columns, channels)
    return image.astype(np.uint16 if depth == 16 else np.uint8)


def write_float_tiff(path, image):
    """An uncompressed little-endian TIFF of float32 samples in one strip."""
    image = image if image.ndim == 3 else image[:, :, None]
    rows, columns, channels = image.shape
    pixels = image.astype("<f4").tobytes()
    tags = [(256, 4, [columns]), (257, 4, [rows]), (258, 3, [32] * channels), (259, 3, [1]),
            (262, 3, [2 if channels >= 3 else 1]), (273, 4, [0]), (277, 3, [channels]),
            (278, 4, [rows]), (279, 4, [len(pixels)]), (284, 3, [1]), (339, 3, [3] * channels)]
    if channels in (2, 4):
        tags.append((338, 3, [2]))
    tags.sort()
    directory_size = 2 + 12 * len(tags) + 4
    extra = b""
    extra_at = 8 + directory_size
    pixels_at = extra_at + sum(2 * len(v) for _, t, v in tags if t == 3 and len(v) > 2)
    entries = b""
    for tag, kind, values in tags:
        if tag == 273:
            values = [pixels_at]
        packed = b"".join(struct.pack("<H" if kind == 3 else "<I", v) for v in values)
        if len(packed) <= 4:
            entries += struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, kind, len(values), extra_at + len(extra))
            extra += packed
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(tags)) + entries
                + b"\0\0\0\0" + extra + pixels)


def read_float_tiff(path):
    """(rows, columns, channels) float32 of an uncompressed, contiguous float TIFF."""
    data = open(path, "rb").read()
    order = "<" if data[:2] == b"II" else ">"
    (first,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[first:first + 2])
    sizes = {3: 2, 4: 4}
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(order + "HHI4s", data[first + 2 + 12 * i:first + 14 + 12 * i])
        size = sizes.get(kind, 1)
        raw = value if n * size <= 4 else data[struct.unpack(order + "I", value)[0]:][:n * size]
        tags[tag] = list(struct.unpack(order + ("H" if size == 2 else "I" if size == 4 else "B") * n,
                                       raw[:n * size]))
    assert tags[259] == [1] and tags[258][0] == 32 and tags.get(339, [3])[0] == 3, path
    columns, rows, channels = tags[256][0], tags[257][0], tags[277][0]
    pixels = b"".join(data[o:o + n] for o, n in zip(tags[273], tags[279]))
    return np.frombuffer(pixels, order + "f4").reshape(rows, columns, channels).astype(np.float32)
