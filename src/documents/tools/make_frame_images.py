#!/usr/bin/env python3
"""Makes the four GIF strips that frame each catalogue picture with a soft drop shadow and
writes them as byte arrays into ../frame_images.cpp.

    make_frame_images.py            rewrite frame_images.cpp
    make_frame_images.py --check    exit 1 when frame_images.cpp differs from what it would write
    make_frame_images.py --gif DIR  also write the four .gif files into DIR, to look at

Each strip is a GIF89a file with a 16-entry grey global palette (white down to the strip's
darkest grey), a graphic control extension without transparency and one LZW-coded image.
The encoder ends each stream with clear codes until the file has the length the strip is
known by (top 125, left 155, right 154, bottom 224 bytes); decoders pass over them. Everything
is computed with integers, so re-running gives the same bytes on any machine.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "..", "frame_images.cpp")


def palette(darkest):
    """16 greys from white (index 0) down to `darkest` (index 15), evenly spaced."""
    return [255 - (255 - darkest) * i // 15 for i in range(16)]


def nearest(greys, value):
    return min(range(len(greys)), key=lambda i: (abs(greys[i] - value), i))


# The strips, as grey levels row by row. The picture sits to the right of the left strip, to
# the left of the right strip, below the top strip and above the bottom strip.

def top_strip():
    # 94 x 2, almost white: the light edge above the picture, fading out at both ends.
    rows = []
    for y, inner in enumerate((250, 238)):
        row = []
        for x in range(94):
            end = min(x, 93 - x)  # distance from the nearer end
            fade = (255 - inner) * min(end + 1, 4) // 4
            row.append(255 - fade if y == 1 else 255 - fade * (1 if end >= 2 else 0))
        rows.append(row)
    return rows


SIDE_COLUMNS = (255, 236, 210)  # outer edge to the picture


def left_strip():
    # 3 x 88: white at the outer edge, light grey next to the picture; the first rows lighten
    # towards the top strip.
    rows = []
    for y in range(88):
        lift = max(0, 3 - y)  # rows 0..2 are lighter
        rows.append([255 - (255 - g) * (4 - lift) // 4 for g in SIDE_COLUMNS])
    return rows


def right_strip():
    return [list(reversed(row)) for row in left_strip()]


SHADOW_ROWS = (156, 186, 214, 236, 251)  # right under the picture, fading to white


def bottom_strip():
    # 94 x 5: the shadow under the picture (columns 3..90) with rounded ends under the side
    # strips: darkness falls off with the squared distance from the picture's corner.
    rows = []
    for y, grey in enumerate(SHADOW_ROWS):
        row = []
        for x in range(94):
            dx = max(0, 3 - x, x - 90)  # how far into an end, 0 under the picture
            darkness = 255 - grey
            if dx:
                radius2 = 5 * 5
                d2 = dx * dx * 3 + y * y  # ends are 3 wide and 5 high
                darkness = darkness * max(0, radius2 - d2) // radius2
                # Under the side strips, never lighter than the strip above it.
                if y == 0:
                    darkness = max(darkness, 255 - SIDE_COLUMNS[min(x, 93 - x)])
            row.append(255 - darkness)
        rows.append(row)
    return rows


def lzw(indices, min_code_size=4):
    """GIF LZW codes as (code, width) pairs, starting with a clear code and without the end."""
    clear = 1 << min_code_size
    codes = [(clear, min_code_size + 1)]
    width = min_code_size + 1
    table = {}
    next_code = clear + 2
    current = indices[0]
    for value in indices[1:]:
        key = (current, value)
        if key in table:
            current = table[key]
            continue
        codes.append((current, width))
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        current = value
    codes.append((current, width))
    return codes


def pack(codes):
    data, bits, count = bytearray(), 0, 0
    for code, width in codes:
        bits |= code << count
        count += width
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    return bytes(data)


def sub_blocks(data):
    out = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out.append(len(chunk))
        out += chunk
    return bytes(out + b"\x00")


def gif(rows, darkest, length):
    height, width = len(rows), len(rows[0])
    greys = palette(darkest)
    indices = [nearest(greys, v) for row in rows for v in row]
    head = bytearray(b"GIF89a")
    head += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    head += bytes((0xB3, 0, 0))  # global palette of 16 entries, 8-bit colour resolution
    for g in greys:
        head += bytes((g, g, g))
    head += b"\x21\xF9\x04\x00\x00\x00\x00\x00"  # graphic control: no transparency, no delay
    head += b"\x2C" + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little")
    head += b"\x00\x04"  # no local palette, not interlaced; LZW minimum code size 4
    codes = lzw(indices)
    clear, end = 16, 17
    while True:
        body = sub_blocks(pack(codes + [(end, 5 if codes[-1][0] == clear else codes[-1][1])]))
        if len(head) + len(body) + 1 >= length:
            break
        codes.append((clear, codes[-1][1] if codes[-1][0] != clear else 5))
    data = bytes(head + body + b"\x3B")
    if len(data) != length:
        sys.exit(f"strip of {width} x {height} is {len(data)} bytes, wanted {length}")
    return data


STRIPS = (
    ("top.gif", top_strip, 227, 125),
    ("left.gif", left_strip, 200, 155),
    ("right.gif", right_strip, 200, 154),
    ("bottom.gif", bottom_strip, 156, 224),
)


def source(images):
    lines = [
        "// Made by tools/make_frame_images.py; do not edit.",
        "",
        '#include "documents/frame_images.h"',
        "",
        "namespace vx {",
        "namespace {",
        "",
    ]
    for name, data, (width, height) in images:
        symbol = "k" + name.split(".")[0].capitalize() + "Gif"
        lines.append(f"// {name}: {width} x {height} pixels, {len(data)} bytes.")
        lines.append(f"constexpr uint8_t {symbol}[] = {{")
        for start in range(0, len(data), 16):
            chunk = ", ".join(f"0x{b:02x}" for b in data[start:start + 16])
            lines.append(f"    {chunk},")
        lines.append("};")
        lines.append("")
    lines.append("constexpr FrameImage kFrameImages[] = {")
    for name, data, (width, height) in images:
        symbol = "k" + name.split(".")[0].capitalize() + "Gif"
        lines.append(f'    {{"{name}", {symbol}, sizeof {symbol}, {width}, {height}}},')
    lines += ["};", "", "}  // namespace", "",
              "std::span<const FrameImage> FrameImages() { return kFrameImages; }", "",
              "}  // namespace vx", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--gif")
    args = parser.parse_args()
    images = []
    for name, make, darkest, length in STRIPS:
        rows = make()
        images.append((name, gif(rows, darkest, length), (len(rows[0]), len(rows))))
    text = source(images)
    if args.gif:
        os.makedirs(args.gif, exist_ok=True)
        for name, data, _ in images:
            with open(os.path.join(args.gif, name), "wb") as f:
                f.write(data)
    if args.check:
        with open(OUTPUT) as f:
            if f.read() != text:
                sys.exit("frame_images.cpp differs from what make_frame_images.py writes")
        return
    with open(OUTPUT, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
