"""Drawing helpers shared by the picture scripts: fonts, supersampled layers, bevels, stars.

Everything here is deterministic: randomness comes from seeded random.Random generators, and
shapes are drawn at a fixed supersampling factor and reduced with an exact box filter.
"""

import math
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/liberation2"


def font(size, bold=False):
    name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
    return ImageFont.truetype(f"{FONT_DIR}/{name}", size)


def mix(a, b, t):
    """Linear blend of two colours (tuples of equal length), t in 0..1."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


class Layer:
    """A transparent RGBA layer drawn at `scale` times the final size, coordinates given in final
    pixels (floats allowed). Rectangles are (left, top, right, bottom) with right and bottom
    exclusive, as in the dialog's layout table."""

    def __init__(self, width, height, scale=4, fill=None, mode="RGBA"):
        self.width, self.height, self.scale = width, height, scale
        if fill is None:
            fill = (0, 0, 0, 0) if mode == "RGBA" else 0
        self.image = Image.new(mode, (width * scale, height * scale), fill)
        self.draw = ImageDraw.Draw(self.image)

    def _box(self, box):
        s = self.scale
        left, top, right, bottom = box
        return [round(left * s), round(top * s), round(right * s) - 1, round(bottom * s) - 1]

    def rect(self, box, fill, radius=0):
        if box[2] <= box[0] or box[3] <= box[1]:
            return
        if radius > 0:
            self.draw.rounded_rectangle(self._box(box), radius=round(radius * self.scale), fill=fill)
        else:
            self.draw.rectangle(self._box(box), fill=fill)

    def ellipse(self, box, fill=None, outline=None, width=1):
        self.draw.ellipse(self._box(box), fill=fill, outline=outline,
                          width=max(1, round(width * self.scale)))

    def polygon(self, points, fill):
        s = self.scale
        self.draw.polygon([(x * s, y * s) for x, y in points], fill=fill)

    def line(self, points, fill, width=1.0, joint="curve"):
        s = self.scale
        self.draw.line([(x * s, y * s) for x, y in points], fill=fill,
                       width=max(1, round(width * s)), joint=joint)

    def arc(self, box, start, end, fill, width=1.0):
        self.draw.arc(self._box(box), start, end, fill=fill, width=max(1, round(width * self.scale)))

    def disc(self, cx, cy, r, fill):
        self.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill)

    def result(self):
        """The layer at its final size: an exact box average, with premultiplied alpha so that
        edges blend without dark fringes."""
        if self.image.mode == "RGBA":
            return self.image.convert("RGBa").reduce(self.scale).convert("RGBA")
        return self.image.reduce(self.scale)


def inset(box, d):
    return (box[0] + d, box[1] + d, box[2] - d, box[3] - d)


def bevel(layer, box, top_left, bottom_right, radius=0, face=None):
    """A one-pixel bevel just inside `box`: its top and left edges in one colour, its bottom and
    right edges in another (drawn as two offset shapes, so rounded corners blend). Then the face
    fills the inside when given."""
    layer.rect(box, bottom_right, radius)
    layer.rect((box[0], box[1], box[2] - 1, box[3] - 1), top_left, radius)
    inner = inset(box, 1)
    if face is not None:
        layer.rect(inner, face, max(0, radius - 1))
    else:
        # Restore the inside so that only the edges remain: punch it out.
        layer.rect(inner, (0, 0, 0, 0), max(0, radius - 1))


def vertical_gradient(width, height, top, bottom, mode="RGB"):
    """A gradient from colour `top` to colour `bottom`, deterministic (a 2-pixel strip scaled up
    with bilinear filtering would be too; here each row is computed)."""
    img = Image.new(mode, (width, height))
    draw = ImageDraw.Draw(img)
    for y in range(height):
        t = y / max(1, height - 1)
        draw.line([(0, y), (width - 1, y)], fill=mix(top, bottom, t))
    return img


def horizontal_gradient(width, height, left, right, mode="RGB"):
    img = Image.new(mode, (width, height))
    draw = ImageDraw.Draw(img)
    for x in range(width):
        t = x / max(1, width - 1)
        draw.line([(x, 0), (x, height - 1)], fill=mix(left, right, t))
    return img


def noise(width, height, seed):
    """Grey noise, one random byte per pixel, from a seeded generator."""
    rng = random.Random(seed)
    return Image.frombytes("L", (width, height), rng.randbytes(width * height))


def brushed(width, height, seed, strength):
    """A brushed-metal streak texture: noise stretched along x, centred on 128, +-strength."""
    streaks = noise(max(1, width // 24), height, seed).resize((width, height), Image.BILINEAR)
    streaks = streaks.filter(ImageFilter.GaussianBlur(0.6))
    fine = noise(width, height, seed + 1)
    texture = Image.blend(streaks, fine, 0.25)
    lut = [max(0, min(255, 128 + round((v - 128) / 128 * strength))) for v in range(256)]
    return texture.point(lut)


def apply_texture(img, texture):
    """Brightens and darkens an RGB(A) image by a grey texture centred on 128."""
    from PIL import ImageChops
    mid = Image.new("L", img.size, 128)
    up = ImageChops.subtract(texture, mid)    # how far the texture is above 128
    down = ImageChops.subtract(mid, texture)  # and below
    bands = [ImageChops.subtract(ImageChops.add(b, up), down) for b in img.convert("RGB").split()]
    result = Image.merge("RGB", bands)
    if img.mode == "RGBA":
        result.putalpha(img.getchannel("A"))
    return result


def deep_space(width, height, seed, stars=1.0):
    """A deep-space picture: a dark blue-black ground, soft violet and teal clouds, and stars of
    many brightnesses, a few with a glow. `stars` scales their number."""
    rng = random.Random(seed)
    ground = vertical_gradient(width, height, (10, 13, 28), (6, 8, 18))
    # Clouds: coarse noise, blurred, coloured and added at low strength.
    for colour, scale, strength, k in (((96, 60, 150), 18, 0.55, 0), ((40, 120, 140), 26, 0.45, 1),
                                       ((150, 70, 110), 40, 0.30, 2)):
        small = noise(max(2, width // scale + 2), max(2, height // scale + 2), seed * 7 + k)
        cloud = small.resize((width, height), Image.BICUBIC).filter(
            ImageFilter.GaussianBlur(scale / 2))
        # Keep only the upper part of the noise range so the clouds come in patches.
        cloud = cloud.point(lambda v: max(0, min(255, (v - 120) * 3)))
        tint = Image.new("RGB", (width, height), colour)
        ground = Image.composite(Image.blend(ground, tint, strength), ground, cloud)
    img = ground.convert("RGBA")
    glow = Layer(width, height, scale=4)
    draw = ImageDraw.Draw(img)
    count = int(width * height / 90 * stars)
    for _ in range(count):
        x, y = rng.random() * width, rng.random() * height
        b = rng.random() ** 3.5
        warm = rng.random()
        colour = mix((170, 190, 255), (255, 230, 200), warm)
        level = int(60 + 195 * b)
        px = tuple(int(c * level / 255) for c in colour)
        draw.point((int(x), int(y)), fill=px + (255,))
        if b > 0.55:
            r = 0.6 + 1.6 * (b - 0.55)
            glow.disc(x + 0.5, y + 0.5, r * 1.8, colour + (int(60 * b),))
            glow.disc(x + 0.5, y + 0.5, r, colour + (int(200 * b),))
            if b > 0.8:
                span = 2.5 + 4 * (b - 0.8)
                glow.line([(x + 0.5 - span, y + 0.5), (x + 0.5 + span, y + 0.5)],
                          colour + (110,), width=0.5)
                glow.line([(x + 0.5, y + 0.5 - span), (x + 0.5, y + 0.5 + span)],
                          colour + (110,), width=0.5)
    return Image.alpha_composite(img, glow.result())


def sparkle(layer, cx, cy, r, colour, thin=0.18):
    """A four-pointed star: two crossed diamonds, long and slender."""
    w = r * thin
    layer.polygon([(cx, cy - r), (cx + w, cy - w), (cx + r, cy), (cx + w, cy + w),
                   (cx, cy + r), (cx - w, cy + w), (cx - r, cy), (cx - w, cy - w)], colour)


def star_points(cx, cy, outer, inner, points=5, rotation=-90.0):
    result = []
    for k in range(points * 2):
        radius = outer if k % 2 == 0 else inner
        angle = math.radians(rotation + k * 180.0 / points)
        result.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return result


def text_width(text, fnt, spacing=0.0):
    if spacing == 0:
        return fnt.getlength(text)
    return sum(fnt.getlength(ch) for ch in text) + spacing * (len(text) - 1)


def draw_text(img, xy, text, fnt, fill, spacing=0.0):
    """Text at final size (hinted, crisp) with optional letter spacing; xy is the top-left of the
    text's ascent box."""
    draw = ImageDraw.Draw(img)
    x, y = xy
    if spacing == 0:
        draw.text((x, y), text, font=fnt, fill=fill)
        return
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill)
        x += fnt.getlength(ch) + spacing


def save_png(img, path):
    """PNG with fixed options and no metadata, so a re-run gives the same bytes."""
    img.save(path, format="PNG", optimize=False, compress_level=9)
