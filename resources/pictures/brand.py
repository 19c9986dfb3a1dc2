"""The product's mark and the hand cursors of the preview pane."""

from PIL import Image, ImageFilter

from . import palette as P
from .draw import Layer, deep_space, mix, sparkle

# The hand cursors are 32 x 32 with the hot spot here, in the palm.
CURSOR_HOT_SPOT = (8, 8)


def product_mark(size, seed=183):
    """The Vellastrix mark: a round window on deep space with a tilted violet-and-teal nebula
    ring and a bright four-pointed star at its heart, in a thin silver rim."""
    s = size / 32.0
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    space = deep_space(size, size, seed=seed, stars=0.5)
    disc = Layer(size, size, scale=8, mode="L")
    disc.disc(size / 2, size / 2, size / 2 - 1.6 * s, 255)
    img.paste(space, (0, 0), disc.result())

    ring = Layer(size, size, scale=8)
    cx = cy = size / 2
    # The nebula ring: many thin ellipses, tilted, fading from violet to teal around.
    for k in range(18):
        t = k / 17
        colour = mix(P.ACCENT_VIOLET, P.ACCENT_TEAL, t)
        rx, ry = (11.5 - 2.2 * t) * s, (4.6 - 0.8 * t) * s
        ring.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), outline=colour + (120,), width=1.0 * s)
    ring_img = ring.result().rotate(-28, resample=Image.BICUBIC, center=(cx, cy))
    ring_img = ring_img.filter(ImageFilter.GaussianBlur(0.5 * s))
    clip = disc.result()
    masked = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    masked.paste(ring_img, (0, 0), clip)
    img = Image.alpha_composite(img, masked)

    glow = Layer(size, size, scale=8)
    glow.disc(cx, cy, 6.5 * s, (150, 180, 255, 60))
    glow.disc(cx, cy, 3.6 * s, (200, 215, 255, 110))
    img = Image.alpha_composite(img, glow.result().filter(ImageFilter.GaussianBlur(1.2 * s)))
    star = Layer(size, size, scale=8)
    sparkle(star, cx, cy, 12 * s, (210, 224, 255, 255), thin=0.11)
    sparkle(star, cx, cy, 6.5 * s, (255, 255, 255, 255), thin=0.2)
    star.disc(cx, cy, 1.6 * s, (255, 255, 255, 255))
    sparkle(star, cx + 7.5 * s, cy - 6.8 * s, 2.2 * s, (255, 236, 200, 230), thin=0.25)
    img = Image.alpha_composite(img, star.result())

    rim = Layer(size, size, scale=8)
    rim.ellipse((0.4 * s, 0.4 * s, size - 0.4 * s, size - 0.4 * s), outline=(70, 78, 96, 255),
                width=1.0 * s)
    rim.ellipse((1.1 * s, 1.1 * s, size - 1.1 * s, size - 1.1 * s), outline=(226, 232, 242, 255),
                width=0.8 * s)
    return Image.alpha_composite(img, rim.result())


def logo():
    return product_mark(32)


def _hand(parts, thumb):
    """A white hand with a black outline, from rounded boxes (x0, y0, x1, y1, radius)."""
    lay = Layer(32, 32, scale=8)
    for grow, colour in ((1.0, (0, 0, 0, 255)), (0.0, (255, 255, 255, 255))):
        for x0, y0, x1, y1, r in parts:
            lay.rect((x0 - grow, y0 - grow, x1 + grow, y1 + grow), colour, r + grow)
        lay.line(thumb, colour, width=2.6 + 2 * grow)
        for x, y in thumb:
            lay.disc(x, y, 1.3 + grow, colour)
    return lay.result()


def open_hand():
    """Cursor 108: an open hand, fingers spread, over a pane that can be panned."""
    fingers = [(3.6, 2.2, 6.0, 11.0, 1.2), (6.6, 0.6, 9.0, 10.0, 1.2), (9.6, 1.2, 12.0, 10.0, 1.2),
               (12.6, 3.4, 14.9, 11.0, 1.15)]
    palm = [(3.6, 7.0, 14.9, 16.5, 3.0), (5.0, 14.0, 13.5, 18.0, 2.0)]
    img = _hand(fingers + palm, [(1.6, 8.6), (2.6, 10.6), (4.4, 13.2)])
    return _crease(img, [(6.3, 6.5, 8.6), (9.3, 6.0, 8.6), (12.3, 7.0, 8.6)])


def closed_hand():
    """Cursor 107: a closed hand, fingers curled, while panning."""
    knuckles = [(3.8, 5.0, 6.4, 9.5, 1.2), (6.6, 4.2, 9.2, 9.5, 1.2), (9.4, 4.4, 12.0, 9.5, 1.2),
                (12.2, 5.2, 14.7, 10.0, 1.2)]
    palm = [(3.6, 7.2, 14.7, 16.0, 3.0), (5.0, 13.5, 13.5, 17.5, 2.0)]
    img = _hand(knuckles + palm, [(2.6, 10.4), (3.8, 12.0)])
    return _crease(img, [(6.5, 5.6, 8.2), (9.3, 5.2, 8.2), (12.1, 5.8, 8.2)])


def _crease(img, lines):
    """Crease lines between the fingers, (x, top, bottom) each, so the hand reads at cursor
    size."""
    lay = Layer(32, 32, scale=8)
    for x, y0, y1 in lines:
        lay.line([(x, y0), (x, y1)], (0, 0, 0, 255), width=0.7)
    return Image.alpha_composite(img, lay.result())
