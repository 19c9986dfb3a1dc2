"""The pictures of the small boxes: the about box (the maker's wordmark and mark, the product's
banner), the quick reference (every control of the main dialog in one line each, with its icon)
and the warning sign of the refusal box. The boxes have white grounds."""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

from . import dialog, icons
from . import layout as L
from . import palette as P
from .brand import product_mark
from .draw import (Layer, deep_space, draw_text, font, mix, sparkle, text_width,
                   vertical_gradient)

MAKER = "Orrelwick"
PRODUCT = "Vellastrix"


# ---------------------------------------------------------------------------------------------
# About box

def maker_wordmark():
    """Bitmap 127, 110 x 15: the maker's name, set in spaced bold capitals with a cool accent
    on its first letter."""
    w, h = 110, 15
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    fnt = font(13, bold=True)
    text = MAKER.upper()
    spacing = 2.2
    size = 13
    while text_width(text, fnt, spacing) > w - 2 and size > 9:
        size -= 1
        fnt = font(size, bold=True)
    tw = text_width(text, fnt, spacing)
    x = round((w - tw) / 2)
    top = (h - (fnt.getbbox("O")[3] - fnt.getbbox("O")[1])) // 2 - fnt.getbbox("O")[1]
    draw_text(img, (x, top), text[0], fnt, P.ACCENT_BLUE + (255,))
    draw_text(img, (x + fnt.getlength(text[0]) + spacing, top), text[1:], fnt, P.INK + (255,),
              spacing)
    return img


def maker_mark():
    """Bitmap 136, 21 x 21: the maker's mark, a blue tile with a white ring and a small orange
    moon on its orbit."""
    lay = Layer(21, 21, scale=8)
    lay.rect((0, 0, 21, 21), P.ACCENT_BLUE_DARK + (255,), radius=4.5)
    lay.rect((1, 1, 20, 20), P.ACCENT_BLUE + (255,), radius=3.8)
    lay.rect((1, 1, 20, 10), (92, 140, 200, 255), radius=3.8)
    lay.rect((1, 6, 20, 12), P.ACCENT_BLUE + (255,))
    lay.ellipse((4.6, 4.6, 16.4, 16.4), outline=(255, 255, 255, 255), width=2.2)
    a = math.radians(-40)
    cx, cy = 10.5 + 5.9 * math.cos(a), 10.5 + 5.9 * math.sin(a)
    lay.disc(cx, cy, 2.7, P.ACCENT_BLUE + (255,))
    lay.disc(cx, cy, 1.9, P.ACCENT_ORANGE + (255,))
    return lay.result()


def product_banner():
    """Bitmap 175, 303 x 75: the product's name over a starry nebula."""
    w, h = 303, 75
    space = deep_space(w, h, seed=175, stars=1.3)
    # A brighter nebula band across the banner, violet into teal, and a warm knot.
    band = Layer(w, h, scale=2)
    for k in range(26):
        t = k / 25
        x = -30 + t * (w + 60)
        y = 50 - 26 * math.sin(t * math.pi * 0.9 + 0.3)
        colour = mix((150, 80, 200), (40, 170, 190), t)
        band.disc(x, y, 22 - 6 * abs(t - 0.5), colour + (60,))
    band.disc(238, 30, 14, (240, 140, 80, 40))
    cloud = band.result().filter(ImageFilter.GaussianBlur(7))
    img = Image.alpha_composite(space, cloud)
    img = Image.alpha_composite(img, deep_stars(w, h, 1750))

    mark = product_mark(44, seed=1751)
    img.alpha_composite(mark, (16, (h - 44) // 2))
    fnt = font(28, bold=True)
    text = PRODUCT.upper()
    spacing = 3.0
    tx, ty = 72, 16
    glow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw_text(glow, (tx, ty), text, fnt, (120, 150, 255, 200), spacing)
    img = Image.alpha_composite(img, glow.filter(ImageFilter.GaussianBlur(4)))
    draw_text(img, (tx, ty), text, fnt, (240, 243, 252, 255), spacing)
    sub = "Makes stars and nebulae"
    draw_text(img, (tx + 2, ty + 36), sub, font(12), (176, 190, 222, 255), 1.2)
    frame = Layer(w, h, scale=4)
    frame.rect((0, 0, w, h), (70, 82, 110, 255), radius=5)
    frame.rect((1, 1, w - 1, h - 1), (0, 0, 0, 0), radius=4)
    img = Image.alpha_composite(img, frame.result())
    corners = Layer(w, h, scale=4, mode="L")
    corners.rect((0, 0, w, h), 255, radius=5)
    white = Image.new("RGBA", (w, h), (255, 255, 255, 255))
    return Image.composite(img, white, corners.result()).convert("RGB")


def deep_stars(w, h, seed):
    """A few extra bright stars with glints, for pictures that want more sparkle."""
    rng = random.Random(seed)
    lay = Layer(w, h, scale=4)
    for _ in range(max(3, w * h // 2500)):
        x, y = rng.random() * w, rng.random() * h
        r = 2 + rng.random() * 3
        sparkle(lay, x, y, r, (220, 230, 255, 200), thin=0.14)
        lay.disc(x, y, 0.7, (255, 255, 255, 255))
    return lay.result()


def warning_sign():
    """Icon 148, 32 x 32: an amber warning triangle with an exclamation mark."""
    lay = Layer(32, 32, scale=8)
    top, left, right = (16, 2.5), (1.5, 28.5), (30.5, 28.5)
    lay.polygon([top, right, left], (150, 90, 0, 255))
    lay.line([top, right, left, top], (150, 90, 0, 255), width=2.6)
    lay.polygon([(16, 5.2), (28.2, 27.2), (3.8, 27.2)], (252, 196, 40, 255))
    lay.polygon([(16, 5.2), (22, 16), (10, 16)], (255, 220, 110, 255))
    lay.rect((14.4, 11, 17.6, 21.5), P.INK + (255,), radius=1.4)
    lay.disc(16, 24.3, 1.8, P.INK + (255,))
    return lay.result()


# ---------------------------------------------------------------------------------------------
# Quick reference

QR_W, QR_H = 665, 456
NAME_FONT = (11, True)
TEXT_FONT = (11, False)
VISUAL_W = 90
LINE = 13


def _icon(number):
    box = {icon: b for icon, b in L.ICON_BUTTONS.values()}[number]
    _, make = icons.ICONS[number]
    return make(box[2] - box[0], box[3] - box[1])


def _glyph(number):
    """An icon cropped to what it draws."""
    img = _icon(number)
    return img.crop(img.getchannel("A").getbbox())


def _button(img, x, y, w, h, glyph=None, text=None):
    """A small push button as the dialog shows it, with an icon or a caption on its face."""
    lay = Layer(img.width, img.height, scale=4)
    dialog.button_face(lay, (x, y, x + w, y + h), radius=3)
    img.alpha_composite(lay.result())
    face = vertical_gradient(w - 4, h - 4, P.BUTTON_TOP, P.BUTTON_BOTTOM).convert("RGBA")
    mask = Layer(w - 4, h - 4, scale=4, mode="L")
    mask.rect((0, 0, w - 4, h - 4), 255, 1)
    img.paste(face, (x + 2, y + 2), mask.result())
    if glyph is not None:
        img.alpha_composite(glyph, (x + (w - glyph.width) // 2, y + (h - glyph.height) // 2))
    if text is not None:
        fnt = font(10)
        tw = fnt.getlength(text)
        draw_text(img, (round(x + (w - tw) / 2), y + (h - 12) // 2), text, fnt, P.INK + (255,))


def _buttons(*numbers):
    def paint(img, x, y, h):
        size = 28
        bx = x
        for n in numbers:
            _button(img, bx, y + (h - size) // 2, size, size, _glyph(n))
            bx += size + 3
    return paint


def _slider(track_maker, value):
    def paint(img, x, y, h):
        track = track_maker().resize((VISUAL_W - 8, 12), Image.LANCZOS)
        lay = Layer(img.width, img.height, scale=4)
        ty = y + (h - 12) // 2
        dialog.sunken(lay, (x, ty, x + track.width, ty + 12), P.WELL_DARKER, P.WELL_LIGHT)
        img.alpha_composite(lay.result())
        img.paste(track, (x, ty))
        tx = x + 1 + value * (track.width - 15) // 100
        img.alpha_composite(dialog.thumb(), (tx, ty + 1))
    return paint


def _colour_swatches(img, x, y, h):
    colours = [(214, 60, 170), (60, 90, 220), (250, 196, 40), (40, 190, 210)]
    lay = Layer(img.width, img.height, scale=4)
    size, gap = 17, 4
    top = y + (h - size) // 2
    for k, c in enumerate(colours):
        bx = x + k * (size + gap)
        box = (bx, top, bx + size, top + size)
        dialog.sunken(lay, box, P.WELL_DARKER, P.WELL_LIGHT)
        lay.rect(box, (0, 0, 0, 255))
        lay.rect((bx, top, bx + size - 1, top + size - 1), (240, 240, 240, 255))
        lay.rect((bx + 1, top + 1, bx + size - 1, top + size - 1), (128, 128, 128, 255))
        lay.rect((bx + 1, top + 1, bx + size - 2, top + size - 2), (255, 255, 255, 255))
        lay.rect((bx + 2, top + 2, bx + size - 2, top + size - 2), c + (255,))
    img.alpha_composite(lay.result())


def _glue_menu(img, x, y, h):
    w, fh = VISUAL_W - 4, 16
    top = y + (h - fh) // 2
    lay = Layer(img.width, img.height, scale=4)
    dialog.field_well(lay, (x + 1, top, x + w, top + fh))
    img.alpha_composite(lay.result())
    draw_text(img, (x + 4, top + 1), "Normal", font(11), (0, 0, 0, 255))
    _button(img, x + w - 15, top + 1, 14, fh - 2)
    ImageDraw.Draw(img).polygon([(x + w - 11, top + 6), (x + w - 5, top + 6), (x + w - 8, top + 10)],
                                fill=P.INK + (255,))


def _next_glue(img, x, y, h):
    g = _icon(231)
    _button(img, x, y + (h - 18) // 2, 19, 18, g)


def _zoom(img, x, y, h):
    top = y + (h - 18) // 2
    _button(img, x, top, 18, 18, _icon(169))
    _button(img, x + 22, top - 1, 38, 20, text="100%")
    _button(img, x + 64, top, 18, 18, _icon(5))


def _dots(img, x, y, h):
    """A short stretch of the memory-dot orbit: an empty dot, two kept ones, a temporary one
    and the current one."""
    w = VISUAL_W - 4
    lay = Layer(img.width, img.height, scale=4)
    cy = y + h / 2
    points = [(x + 6 + k * (w - 12) / 6, cy + 3 * math.sin(k / 6 * math.pi)) for k in range(7)]
    lay.line(points, P.WELL_LIGHT + (255,), width=14)
    lay.line([(px - 0.6, py - 0.6) for px, py in points], (96, 103, 116, 255), width=14)
    lay.line(points, (14, 18, 30, 255), width=12)
    for px, py in (points[0], points[-1]):
        lay.disc(px, py, 6, (14, 18, 30, 255))
    for px, py in points:
        lay.disc(px + 0.3, py + 0.3, 5.4, (64, 76, 104, 255))
        lay.disc(px - 0.2, py - 0.2, 5.3, (2, 3, 8, 255))
        lay.disc(px, py, 4.7, (14, 18, 30, 255))
    img.alpha_composite(lay.result())
    for (px, py), number in zip(points, (203, 215, 215, 213, 208, 203, 203)):
        img.alpha_composite(dialog.dot(number), (round(px - 4), round(py - 4)))


# (name, explanation, visual). The explanations are the quick reference's own lines.
LEFT_COLUMN = [
    ("Info", "click it to view this quick reference", _buttons(235)),
    ("A, B", "set the amount of the rear and of the front nebula layer",
     _slider(dialog.track_nebula, 60)),
    ("Colour buttons", "change the nebula colours by hand", _colour_swatches),
    ("Random colours", "randomise the nebula colours", _buttons(181)),
    ("Scale (nebula)", "change the size of the nebula features", _slider(dialog.track_nebula, 45)),
    ("Texture", "add texture to the nebula", _slider(dialog.track_nebula, 30)),
    ("Fibrousness", "make the nebula streaky", _slider(dialog.track_nebula, 70)),
    ("Contrast", "make the nebula stark", _slider(dialog.track_nebula, 55)),
    ("Opacity", "make the nebula hide the stars", _slider(dialog.track_nebula, 80)),
    ("Density", "add stars", _slider(dialog.track_stars, 30)),
    ("Brightness", "make the stars dim or bright", _slider(dialog.track_stars, 62)),
    ("Scale (stars)", "change the size of the stars", _slider(dialog.track_stars, 62)),
]
RIGHT_COLUMN = [
    ("Depth", "let a few stars outshine the rest", _slider(dialog.track_stars, 20)),
    ("Color", "colour the stars vividly", _slider(dialog.track_stars, 67)),
    ("Glue", "how to combine the result with the image", _glue_menu),
    ("Next glue mode", "advance to the next menu item", _next_glue),
    ("Zoom", "zoom the preview", _zoom),
    ("Save, open", "save a setting to disk, load a setting from disk", _buttons(241, 240)),
    ("Undo, random, reset", "undo; randomise; reset to factory settings", _buttons(242, 237, 225)),
    ("PSD", "export the result to a PSD file", _buttons(232)),
    ("Web page", "build a web page showing all the settings files", _buttons(236)),
    ("Memory dots", "click an empty dot to store a setting; click a full dot to recall it; "
     "Ctrl-click to make a dot temporary (square); the current setting is orange; a dot can be "
     "killed (right-click)", _dots),
]


def _wrap(text, fnt, width):
    lines, line = [], ""
    for word in text.split(" "):
        trial = word if not line else line + " " + word
        if fnt.getlength(trial) <= width or not line:
            line = trial
        else:
            lines.append(line)
            line = word
    lines.append(line)
    return lines


def _column(img, rows, x, top, bottom, width):
    """One column of rows: the control's picture on the left, its name in bold and its line
    below, the rows spread evenly over the column's height with a faint rule between them."""
    name_font, text_font = font(*NAME_FONT), font(*TEXT_FONT)
    text_x = x + VISUAL_W + 10
    text_w = x + width - text_x
    wrapped = [_wrap(text, text_font, text_w) for _, text, _ in rows]
    heights = [LINE * (1 + len(lines)) + 2 for lines in wrapped]
    gap = ((bottom - top) - sum(heights)) / len(rows)
    y = top + gap / 2
    draw = ImageDraw.Draw(img)
    for k, ((name, _, visual), lines, hgt) in enumerate(zip(rows, wrapped, heights)):
        row_top = round(y)
        visual(img, x, row_top + (hgt - 28) // 2, 28)
        draw_text(img, (text_x, row_top), name, name_font, P.INK + (255,))
        for n, line in enumerate(lines):
            draw_text(img, (text_x, row_top + LINE * (n + 1)), line, text_font, (62, 70, 84, 255))
        y += hgt + gap
        if k + 1 < len(rows):
            rule = round(y - gap / 2) - 1
            draw.line([(x, rule), (x + width, rule)], fill=(232, 235, 240, 255))


def quick_reference():
    """Bitmap 180, 665 x 456."""
    img = Image.new("RGBA", (QR_W, QR_H), (255, 255, 255, 255))
    # Header: a deep-space band with the mark and the title.
    head_h = 46
    band = deep_space(QR_W, head_h, seed=180, stars=1.0)
    band = Image.alpha_composite(band, deep_stars(QR_W, head_h, 1800))
    mask = Layer(QR_W, head_h, scale=4, mode="L")
    mask.rect((0, 0, QR_W, head_h), 255, radius=6)
    img.paste(band, (0, 0), mask.result())
    img.alpha_composite(product_mark(34, seed=1801), (10, (head_h - 34) // 2))
    draw_text(img, (54, 6), PRODUCT.upper(), font(19, True), (240, 243, 252, 255), 2.5)
    draw_text(img, (55, 28), "Quick reference: what every control does", font(11),
              (176, 190, 222, 255))
    hint = "Makes stars and nebulae"
    hf = font(11)
    draw_text(img, (QR_W - 14 - round(hf.getlength(hint)), 28), hint, hf, (150, 164, 200, 255))

    margin, gutter = 10, 20
    col_w = (QR_W - 2 * margin - gutter) // 2
    top, bottom = head_h + 4, QR_H - 24
    _column(img, LEFT_COLUMN, margin, top, bottom, col_w)
    _column(img, RIGHT_COLUMN, margin + col_w + gutter, top, bottom, col_w)
    mid = margin + col_w + gutter // 2
    ImageDraw.Draw(img).line([(mid, top + 4), (mid, bottom - 4)], fill=(214, 218, 225, 255))

    # Footer: where to read more.
    ImageDraw.Draw(img).line([(margin, QR_H - 22), (QR_W - margin, QR_H - 22)],
                             fill=(214, 218, 225, 255))
    foot = f"The {PRODUCT} guide tells the whole story: every setting, the memory dots, presets and web pages."
    ff = font(11)
    draw_text(img, (round((QR_W - ff.getlength(foot)) / 2), QR_H - 17), foot, ff, P.INK_SOFT + (255,))
    return img.convert("RGB")
