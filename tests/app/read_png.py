#!/usr/bin/env python3
"""Reads a PNG file with nothing but Python's zlib, as a decoder independent of libpng.

    read_png.py FILE.png SAMPLES

Checks the signature, every chunk's check sum, that the image data is one zlib stream (its
Adler-32 sum checked by zlib) with nothing after it and exactly the filtered rows the header
promises, undoes each row's filter and writes the samples (16-bit ones big-endian, as the file
holds them) to SAMPLES. Prints the chunk types in order. Exit status 1 with the reason on
standard error when anything is wrong.
"""

import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, height, row_bytes, step):
    out = bytearray()
    above = bytearray(row_bytes)
    for y in range(height):
        at = y * (row_bytes + 1)
        kind = data[at]
        row = bytearray(data[at + 1:at + 1 + row_bytes])
        for i in range(row_bytes):
            left = row[i - step] if i >= step else 0
            up = above[i]
            corner = above[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                row[i] = (row[i] + paeth(left, up, corner)) & 255
            elif kind != 0:
                raise ValueError(f"row {y}: filter {kind}")
        out += row
        above = row
    return bytes(out)


def main():
    path, samples = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at, types, stream = 8, [], b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"chunk {kind!r}: wrong check sum")
        types.append(kind.decode("latin-1"))
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            stream += body
        at += 12 + length
    if types[0] != "IHDR" or types[-1] != "IEND" or interlace != 0:
        raise ValueError(f"chunks {types}")
    inflater = zlib.decompressobj()
    filtered = inflater.decompress(stream)
    if not inflater.eof or inflater.unused_data:
        raise ValueError("the image data is not exactly one zlib stream")
    step = CHANNELS[colour] * depth // 8
    row_bytes = width * step
    if len(filtered) != height * (row_bytes + 1):
        raise ValueError(f"{len(filtered)} bytes of rows, {height * (row_bytes + 1)} expected")
    open(samples, "wb").write(unfilter(filtered, height, row_bytes, step))
    print(" ".join(types))


if __name__ == "__main__":
    try:
        main()
    except (ValueError, struct.error, zlib.error, KeyError, NameError) as error:
        print(f"read_png.py: {error}", file=sys.stderr)
        sys.exit(1)
