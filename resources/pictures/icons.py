"""The icons of the dialog's icon buttons. Each icon has the size of its button's client area and
a transparent ground, so the button's face shows around the glyph."""

import math

from PIL import Image

from . import palette as P
from .draw import Layer, draw_text, font, mix, sparkle, star_points, text_width

S = 8  # supersampling of the glyphs
OUTLINE = P.INK + (255,)


def _layer(w, h):
    return Layer(w, h, scale=S)


def dice(w, h):
    """Two dice: one tilted behind, one in front."""
    lay = _layer(w, h)
    ox, oy = w / 2 - 12, h / 2 - 12
    # Back die, tilted.
    cx, cy, half, a = ox + 16.2, oy + 8.6, 6.2, math.radians(18)
    corners = [(cx + half * (math.cos(a) * sx - math.sin(a) * sy),
                cy + half * (math.sin(a) * sx + math.cos(a) * sy))
               for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    grow = [(cx + (x - cx) * 1.2, cy + (y - cy) * 1.2) for x, y in corners]
    lay.polygon(grow, OUTLINE)
    lay.polygon(corners, (226, 230, 236, 255))
    for sx, sy in ((-0.5, -0.5), (0, 0), (0.5, 0.5)):
        px = cx + half * (math.cos(a) * sx - math.sin(a) * sy)
        py = cy + half * (math.sin(a) * sx + math.cos(a) * sy)
        lay.disc(px, py, 1.25, P.INK + (255,))
    # Front die.
    box = (ox + 1, oy + 7.5, ox + 17, oy + 23.5)
    lay.rect(box, OUTLINE, radius=3)
    lay.rect((box[0] + 1.3, box[1] + 1.3, box[2] - 1.3, box[3] - 1.3), (255, 255, 255, 255), radius=2)
    lay.rect((box[0] + 1.3, box[3] - 4, box[2] - 1.3, box[3] - 1.3), (222, 226, 233, 255), radius=2)
    cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
    for dx, dy in ((-4, -4), (4, -4), (0, 0), (-4, 4), (4, 4)):
        colour = (196, 40, 40, 255) if (dx, dy) == (0, 0) else P.INK + (255,)
        lay.disc(cx + dx, cy + dy, 1.55, colour)
    return lay.result()


def palette(w, h):
    """A painter's palette with five paints and a sparkle for chance."""
    lay = _layer(w, h)
    ox, oy = w / 2 - 12, h / 2 - 12
    wood_dark, wood = (118, 78, 36, 255), (226, 186, 128, 255)
    lay.ellipse((ox + 0.5, oy + 2.5, ox + 23.5, oy + 21.5), fill=wood_dark)
    lay.ellipse((ox + 1.7, oy + 3.7, ox + 22.3, oy + 20.3), fill=wood)
    lay.ellipse((ox + 2.5, oy + 4.5, ox + 19, oy + 13), fill=(238, 204, 152, 255))
    # Thumb hole and the notch at the bottom right.
    lay.ellipse((ox + 14.5, oy + 12.5, ox + 19.5, oy + 17.5), fill=wood_dark)
    lay.ellipse((ox + 15.6, oy + 13.6, ox + 18.4, oy + 16.4), fill=(0, 0, 0, 0))
    lay.polygon([(ox + 23.6, oy + 13.5), (ox + 18.5, oy + 19.2), (ox + 24, oy + 22)], (0, 0, 0, 0))
    for (px, py), colour in zip(((5.8, 9.2), (10.2, 6.6), (15.2, 7.2), (6.8, 14.6), (11.0, 17.0)),
                                ((214, 48, 48), (246, 196, 40), (54, 168, 78), (46, 110, 210),
                                 (150, 70, 190))):
        lay.disc(ox + px, oy + py, 2.35, mix(colour, (0, 0, 0), 0.35) + (255,))
        lay.disc(ox + px, oy + py, 1.75, colour + (255,))
        lay.disc(ox + px - 0.6, oy + py - 0.6, 0.6, (255, 255, 255, 200))
    sparkle(lay, ox + 22.5, oy + 3.2, 3.6, P.GOLD_DARK + (255,), thin=0.22)
    sparkle(lay, ox + 22.5, oy + 3.2, 2.6, P.GOLD + (255,), thin=0.22)
    return lay.result()


def folder(w, h):
    """An open manila folder."""
    lay = _layer(w, h)
    ox, oy = w / 2 - 12, h / 2 - 12
    dark, back, front = (150, 100, 20, 255), (222, 170, 60, 255), (250, 208, 100, 255)
    # Back with its tab.
    lay.polygon([(ox + 1, oy + 4), (ox + 8.5, oy + 4), (ox + 10.5, oy + 6.5), (ox + 21, oy + 6.5),
                 (ox + 21, oy + 21), (ox + 1, oy + 21)], dark)
    lay.polygon([(ox + 2.2, oy + 5.2), (ox + 8, oy + 5.2), (ox + 10, oy + 7.7), (ox + 19.8, oy + 7.7),
                 (ox + 19.8, oy + 20), (ox + 2.2, oy + 20)], back)
    # A sheet of paper inside.
    lay.rect((ox + 4.5, oy + 8.5, ox + 18.5, oy + 18), (120, 126, 138, 255))
    lay.rect((ox + 5.3, oy + 9.3, ox + 17.7, oy + 18), (255, 255, 255, 255))
    # The front flap, open towards the viewer.
    lay.polygon([(ox + 4.5, oy + 11), (ox + 23.5, oy + 11), (ox + 20.5, oy + 21.2), (ox + 0.8, oy + 21.2)],
                dark)
    lay.polygon([(ox + 5.4, oy + 12.2), (ox + 22, oy + 12.2), (ox + 19.6, oy + 20), (ox + 2.4, oy + 20)],
                front)
    lay.line([(ox + 5.8, oy + 13.2), (ox + 21.3, oy + 13.2)], (255, 236, 180, 255), width=0.9)
    return lay.result()


def floppy(w, h):
    """A floppy disk: blue body, metal shutter, white label."""
    lay = _layer(w, h)
    ox, oy = w / 2 - 11, h / 2 - 11
    body = [(ox + 1, oy + 1), (ox + 18.5, oy + 1), (ox + 21, oy + 3.5), (ox + 21, oy + 21),
            (ox + 1, oy + 21)]
    lay.polygon(body, P.ACCENT_BLUE_DARK + (255,))
    inner = [(ox + 2.2, oy + 2.2), (ox + 18, oy + 2.2), (ox + 19.8, oy + 4), (ox + 19.8, oy + 19.8),
             (ox + 2.2, oy + 19.8)]
    lay.polygon(inner, P.ACCENT_BLUE + (255,))
    # Shutter with its slot.
    lay.rect((ox + 5.5, oy + 2.2, ox + 16.5, oy + 9), (120, 128, 140, 255))
    lay.rect((ox + 6.3, oy + 2.2, ox + 15.7, oy + 8.2), (214, 220, 228, 255))
    lay.rect((ox + 12.2, oy + 3.3, ox + 14.6, oy + 7.2), (80, 88, 100, 255))
    # Label.
    lay.rect((ox + 4.2, oy + 12, ox + 17.8, oy + 19.8), (40, 70, 118, 255), radius=0.8)
    lay.rect((ox + 5, oy + 12.8, ox + 17, oy + 19.8), (250, 251, 253, 255), radius=0.6)
    for y in (15.2, 17.6):
        lay.line([(ox + 6.6, oy + y), (ox + 15.4, oy + y)], (150, 170, 200, 255), width=0.8)
    return lay.result()


def psd_document(w, h):
    """A page with a folded corner and a blue band reading PSD."""
    lay = _layer(w, h)
    ox, oy = w / 2 - 11, h / 2 - 12
    page = [(ox + 3, oy + 1), (ox + 15, oy + 1), (ox + 20, oy + 6), (ox + 20, oy + 23), (ox + 3, oy + 23)]
    lay.polygon(page, OUTLINE)
    lay.polygon([(ox + 4.2, oy + 2.2), (ox + 14.5, oy + 2.2), (ox + 18.8, oy + 6.5),
                 (ox + 18.8, oy + 21.8), (ox + 4.2, oy + 21.8)], (255, 255, 255, 255))
    lay.polygon([(ox + 14.5, oy + 1.6), (ox + 14.5, oy + 6.5), (ox + 19.4, oy + 6.5)], OUTLINE)
    lay.polygon([(ox + 15.5, oy + 3.6), (ox + 15.5, oy + 5.5), (ox + 17.4, oy + 5.5)],
                (214, 220, 230, 255))
    for y in (18.2, 20.0):
        lay.line([(ox + 6.5, oy + y), (ox + 16.5, oy + y)], (178, 186, 198, 255), width=0.8)
    band = (round(ox + 0.5), round(oy + 8.5), round(ox + 22.5), round(oy + 16.5))
    lay.rect(band, P.ACCENT_BLUE_DARK + (255,), radius=1.5)
    lay.rect((band[0] + 1, band[1] + 1, band[2] - 1, band[3] - 1), P.ACCENT_BLUE + (255,), radius=1)
    img = lay.result()
    fnt = font(8, bold=True)
    text = "PSD"
    tw = text_width(text, fnt, 0.6)
    draw_text(img, (round((band[0] + band[2] - tw) / 2), band[1] - 0), text, fnt,
              (255, 255, 255, 255), 0.6)
    return img


def seed_star(w, h):
    """A gold star being born, with two small sparkles."""
    lay = _layer(w, h)
    cx, cy = w / 2 - 1.5, h / 2 + 1
    lay.polygon(star_points(cx, cy, 11, 4.6), P.GOLD_DARK + (255,))
    lay.polygon(star_points(cx, cy, 9.4, 3.9), P.GOLD + (255,))
    lay.polygon(star_points(cx - 0.8, cy - 1.2, 4.4, 1.8), (255, 236, 170, 255))
    sparkle(lay, cx + 12.5, cy - 8.5, 4.2, P.ACCENT_BLUE + (255,), thin=0.2)
    sparkle(lay, cx + 11, cy + 6.5, 2.6, P.ACCENT_VIOLET + (255,), thin=0.24)
    return lay.result()


def _arrow_head(lay, tip, direction, size, colour):
    dx, dy = math.cos(direction), math.sin(direction)
    nx, ny = -dy, dx
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    lay.polygon([tip, (bx + nx * size * 0.75, by + ny * size * 0.75),
                 (bx - nx * size * 0.75, by - ny * size * 0.75)], colour)


def _stroke_arc(lay, cx, cy, r, start, end, colour, width, steps=48):
    points = []
    for k in range(steps + 1):
        a = math.radians(start + (end - start) * k / steps)
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    lay.line(points, colour, width=width)
    for x, y in (points[0], points[-1]):
        lay.disc(x, y, width / 2, colour)
    return points


def undo_arrow(w, h):
    """A hooked arrow turning back to the left."""
    lay = _layer(w, h)
    cx, cy = w / 2 + 1, h / 2 + 2
    dark, light = P.ACCENT_BLUE_DARK + (255,), P.ACCENT_BLUE + (255,)
    for colour, width, hw in ((dark, 4.6, 7.4), (light, 2.6, 6.0)):
        _stroke_arc(lay, cx, cy, 7, -90, 115, colour, width)
        lay.line([(cx, cy - 7), (cx - 6.5, cy - 7)], colour, width=width)
        _arrow_head(lay, (cx - 11.5 + (7.4 - hw) * 0.7, cy - 7), math.pi, hw, colour)
    return lay.result()


def reset_arrow(w, h):
    """A circular arrow around a dot: back to the start."""
    lay = _layer(w, h)
    cx, cy, r = w / 2, h / 2 + 0.5, 7.6
    dark, light = (20, 96, 88, 255), (38, 160, 140, 255)
    start, end = -40, 250
    a = math.radians(end)
    tangent = math.atan2(math.cos(a), -math.sin(a))  # the way the arc runs at its end
    for colour, width, hw in ((dark, 4.4, 6.6), (light, 2.4, 5.0)):
        _stroke_arc(lay, cx, cy, r, start, end, colour, width)
        base = (cx + r * math.cos(a), cy + r * math.sin(a))
        tip = (base[0] + math.cos(tangent) * hw * 0.75, base[1] + math.sin(tangent) * hw * 0.75)
        _arrow_head(lay, tip, tangent, hw, colour)
    lay.disc(cx, cy, 2.6, dark)
    lay.disc(cx, cy, 1.6, P.ACCENT_ORANGE + (255,))
    return lay.result()


def info(w, h):
    """A blue disc with a white i."""
    lay = _layer(w, h)
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 1.5
    lay.disc(cx, cy, r, P.ACCENT_BLUE_DARK + (255,))
    lay.disc(cx, cy, r - 1, P.ACCENT_BLUE + (255,))
    lay.ellipse((cx - r + 2.5, cy - r + 1.5, cx + r - 2.5, cy + 1), fill=(120, 166, 222, 255))
    img = lay.result()
    top = Layer(w, h, scale=S)
    top.disc(cx, cy - 4.2, 1.6, (255, 255, 255, 255))
    top.rect((cx - 1.5, cy - 1.5, cx + 1.5, cy + 5.5), (255, 255, 255, 255), radius=0.3)
    top.rect((cx - 2.8, cy - 1.5, cx + 1.5, cy - 0.3), (255, 255, 255, 255))
    top.rect((cx - 2.8, cy + 4.5, cx + 2.8, cy + 5.7), (255, 255, 255, 255))
    return Image.alpha_composite(img, top.result())


def globe(w, h):
    """A blue globe with meridians and parallels."""
    lay = _layer(w, h)
    cx, cy, r = w / 2, h / 2, min(w, h) / 2 - 1.5
    lay.disc(cx, cy, r, P.ACCENT_BLUE_DARK + (255,))
    lay.disc(cx, cy, r - 1, (70, 140, 210, 255))
    lay.ellipse((cx - r + 2, cy - r + 1.5, cx + r - 5, cy + 1), fill=(118, 178, 232, 255))
    # Land masses, simply.
    lay.polygon([(cx - 5, cy - 6), (cx - 1, cy - 7), (cx + 1, cy - 4), (cx - 2, cy - 1),
                 (cx - 1, cy + 3), (cx - 4, cy + 5), (cx - 6, cy + 1), (cx - 7, cy - 3)],
                (70, 170, 90, 255))
    lay.polygon([(cx + 3, cy - 1), (cx + 7, cy - 2), (cx + 7.5, cy + 3), (cx + 4, cy + 6),
                 (cx + 2.5, cy + 3)], (70, 170, 90, 255))
    line = (255, 255, 255, 170)
    lay.ellipse((cx - r / 2.2, cy - r + 1, cx + r / 2.2, cy + r - 1), outline=line, width=0.9)
    lay.line([(cx, cy - r + 1), (cx, cy + r - 1)], line, width=0.9)
    lay.line([(cx - r + 1, cy), (cx + r - 1, cy)], line, width=0.9)
    for dy in (-r * 0.55, r * 0.55):
        half = math.sqrt(max(0.0, (r - 1) ** 2 - dy * dy))
        lay.line([(cx - half, cy + dy), (cx + half, cy + dy)], line, width=0.9)
    lay.ellipse((cx - r, cy - r, cx + r, cy + r), outline=P.ACCENT_BLUE_DARK + (255,), width=1.1)
    return lay.result()


# A 14 x 14 magnifying glass as pixels: # outline, o lens, + softened corner, h handle
# highlight; the sign is drawn over the lens. It keeps a one-pixel margin for the button's bevel.
MAGNIFIER = [
    "..............",
    "...+###+......",
    "..#ooooo#.....",
    ".+ooooooo+....",
    ".#ooooooo#....",
    ".#ooooooo#....",
    ".#ooooooo#....",
    ".+ooooooo+....",
    "..#ooooo###...",
    "...+###+#hh#..",
    ".........#hh#.",
    "..........#hh#",
    "...........###",
    "..............",
]


def magnifier(w, h, plus):
    """A small magnifying glass with + or -, pixel by pixel so that it stays sharp."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    px = img.load()
    colours = {"#": P.INK + (255,), "+": P.INK + (150,), "o": (206, 224, 246, 255),
               "h": (120, 130, 146, 255)}
    for y, row in enumerate(MAGNIFIER):
        for x, ch in enumerate(row):
            if ch in colours:
                px[x, y] = colours[ch]
    for x in range(3, 8):
        px[x, 5] = P.INK + (255,)
    if plus:
        for y in range(3, 8):
            px[5, y] = P.INK + (255,)
    return img


def next_arrow(w, h):
    """A small arrow pointing right: on to the next glue mode."""
    lay = _layer(w, h)
    cy = h / 2
    lay.rect((2, cy - 1.5, 8, cy + 1.5), P.INK + (255,))
    lay.polygon([(7, cy - 5), (13, cy), (7, cy + 5)], P.INK + (255,))
    return lay.result()


# resource number -> (name, drawing function); sizes come from the buttons.
ICONS = {
    181: ("random_colours", palette),
    240: ("open", folder),
    241: ("save", floppy),
    232: ("export_psd", psd_document),
    186: ("new_seed", seed_star),
    242: ("undo", undo_arrow),
    225: ("reset", reset_arrow),
    237: ("random_settings", dice),
    235: ("info", info),
    169: ("zoom_out", lambda w, h: magnifier(w, h, False)),
    5: ("zoom_in", lambda w, h: magnifier(w, h, True)),
    236: ("web_page", globe),
    231: ("next_glue", next_arrow),
}
