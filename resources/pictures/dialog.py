"""The main dialog's pictures: the background with the frames of every control, the two slider
tracks, the thumb, the memory-dot pictures and the dot preview frame."""

from PIL import Image, ImageFilter

from . import layout as L
from . import palette as P
from .layout import grown
from .draw import (Layer, bevel, brushed, apply_texture, deep_space, draw_text, font,
                   horizontal_gradient, inset, mix, sparkle, star_points, text_width,
                   vertical_gradient)

# The panels of the background, each a raised plate; two of them are dark wells instead.
NEBULA_PLATE = (5, 3, 304, 270)
BANNER = (5, 274, 304, 342)
STAR_PLATE = (5, 346, 304, 570)
TOOL_STRIP = (308, 3, 380, 570)
BEZEL = (401, 1, 919, 422)
LOWER_PLATE = (385, 426, 919, 570)
GLUE_DIVIDER_Y = 522


# ---------------------------------------------------------------------------------------------
# Slider tracks and thumb

def track(left_colour, right_colour):
    """A 135 x 12 groove: a ramp from dark to light along x, shaded across so that it reads as
    sunk into the panel."""
    w, h = 135, 12
    img = horizontal_gradient(w, h, left_colour, right_colour)
    px = img.load()
    # Row shading: the top rows in shadow, a soft sheen below the middle, the bottom row lit.
    shade = [-0.42, -0.24, -0.10, -0.02, 0.04, 0.08, 0.08, 0.05, 0.02, -0.02, -0.06, 0.10]
    for y in range(h):
        for x in range(w):
            r, g, b = px[x, y]
            s = shade[y]
            if x == 0:
                s -= 0.25
            elif x == w - 1:
                s += 0.10
            if s < 0:
                px[x, y] = tuple(int(round(c * (1 + s))) for c in (r, g, b))
            else:
                px[x, y] = tuple(int(round(c + (255 - c) * s)) for c in (r, g, b))
    return img


def track_stars():
    return track((44, 62, 52), (200, 220, 204))


def track_nebula():
    return track((46, 56, 82), (202, 212, 232))


def thumb():
    """A 12 x 10 brushed-silver knob with a dark rim and a grip line; the corners are rounded
    with alpha, so the track shows through them."""
    lay = Layer(12, 10, scale=8)
    lay.rect((0, 0, 12, 10), P.BUTTON_OUTLINE + (255,), radius=2.2)
    lay.rect((1, 1, 11, 9), (255, 255, 255, 255), radius=1.4)
    lay.rect((1, 1.9, 11, 9), (150, 157, 168, 255), radius=1.4)
    face = Layer(12, 10, scale=8)
    face.rect((1.9, 1.9, 10.1, 8.1), (255, 255, 255, 255), radius=1)
    img = lay.result()
    grad = vertical_gradient(12, 10, (250, 251, 252), (176, 183, 194)).convert("RGBA")
    img.paste(grad, (0, 0), face.result().getchannel("A"))
    px = img.load()
    for y in range(3, 7):  # grip: a dark line with a lit line beside it
        px[5, y] = (98, 106, 120, 255)
        px[6, y] = (255, 255, 255, 255)
    return img


# ---------------------------------------------------------------------------------------------
# Memory dots and the dot preview frame

DOT_LOOKS = {
    # resource: (shape, colour)
    203: ("disc", (246, 248, 252)),         # empty
    210: ("disc", (150, 156, 166)),         # empty, pressed
    213: ("square", (170, 176, 186)),       # temporary
    214: ("square", (104, 110, 122)),       # temporary, pressed
    215: ("disc", (132, 162, 206)),         # kept
    216: ("disc", (78, 102, 144)),          # kept, pressed
    202: ("square", P.ACCENT_ORANGE),       # current, temporary
    211: ("square", P.ACCENT_ORANGE_DARK),  # current, temporary, pressed
    208: ("disc", P.ACCENT_ORANGE),         # current, kept
    212: ("disc", P.ACCENT_ORANGE_DARK),    # current, kept, pressed
}


def dot(resource):
    """An 8 x 8 dot: a shaded disc or a rounded square, lit from the top left."""
    shape, colour = DOT_LOOKS[resource]
    s = 16
    lay = Layer(8, 8, scale=s)
    rim = mix(colour, (0, 0, 0), 0.45) + (255,)
    light = mix(colour, (255, 255, 255), 0.65) + (255,)
    if shape == "disc":
        lay.ellipse((0.2, 0.2, 7.8, 7.8), fill=rim)
        lay.ellipse((0.9, 0.9, 7.1, 7.1), fill=colour + (255,))
        lay.ellipse((1.8, 1.5, 4.6, 4.2), fill=light)
    else:
        lay.rect((0.5, 0.5, 7.5, 7.5), rim, radius=1.2)
        lay.rect((1.2, 1.2, 6.8, 6.8), colour + (255,), radius=0.6)
        lay.rect((1.8, 1.8, 4.4, 3.6), light, radius=0.5)
    return lay.result()


def dot_preview_frame():
    """96 x 96: a light raised panel around an 88 x 88 sunken window, which shows a faint star
    while no thumbnail is drawn into it."""
    lay = Layer(96, 96, scale=4)
    lay.rect((0, 0, 96, 96), P.PLATE_OUTLINE + (255,), radius=3)
    bevel(lay, (1, 1, 95, 95), P.PLATE_EDGE_LIGHT + (255,), P.PLATE_EDGE_DARK + (255,),
          radius=2, face=(0, 0, 0, 0))
    img = vertical_gradient(96, 96, P.PLATE_TOP, P.PLATE_BOTTOM).convert("RGBA")
    img = Image.alpha_composite(img, lay.result())
    window = Layer(96, 96, scale=4)
    bevel(window, (3, 3, 93, 93), P.WELL_DARK + (255,), P.WELL_LIGHT + (255,), face=None)
    window.rect((4, 4, 92, 92), (58, 66, 84, 255))
    img = Image.alpha_composite(img, window.result())
    inner = deep_space(88, 88, seed=217, stars=0.35).convert("RGB")
    inner = Image.blend(inner, Image.new("RGB", (88, 88), (34, 42, 62)), 0.35)
    img.paste(inner, (4, 4))
    mark = Layer(96, 96, scale=8)
    sparkle(mark, 48, 48, 15, (150, 170, 215, 120), thin=0.14)
    sparkle(mark, 48, 48, 7, (200, 212, 240, 140), thin=0.2)
    return Image.alpha_composite(img, mark.result()).convert("RGB")


# ---------------------------------------------------------------------------------------------
# Background

def catmull_rom(points, steps=10):
    """A smooth curve through the points (uniform Catmull-Rom), `steps` segments between two."""
    result = []
    pts = [points[0]] + points + [points[-1]]
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for k in range(steps):
            t = k / steps
            t2, t3 = t * t, t * t * t
            result.append(tuple(
                0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                       + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3) for j in range(2)))
    result.append(points[-1])
    return result


def orbit_path():
    centres = [L.dot_centre(d) for d in L.DOTS]
    # Start the path up inside the bezel so that the orbit leaves the viewer's frame.
    return catmull_rom([(centres[0][0] + 1, centres[0][1] - 8)] + centres)


def raised_plate(lay, box, radius=6):
    lay.rect(grown(box, 1, 1, 1, 1), (70, 78, 92, 70), radius + 1)
    lay.rect(box, P.PLATE_EDGE_DARK + (235,), radius)
    lay.rect((box[0], box[1], box[2] - 1, box[3] - 1), P.PLATE_EDGE_LIGHT + (235,), radius)
    lay.rect(inset(box, 1), (0, 0, 0, 0), radius - 1)
    lay.rect(inset(box, 1), (255, 255, 255, 60), radius - 1)


def sunken(lay, box, dark=P.WELL_DARK, light=P.WELL_LIGHT, radius=0, alpha=255):
    """A one-pixel recess edge just outside `box`: dark on the top and left, lit on the bottom
    and right. The inside is left alone."""
    outer = grown(box, 1, 1, 1, 1)
    lay.rect(outer, light + (alpha,), radius)
    lay.rect((outer[0], outer[1], outer[2] - 1, outer[3] - 1), dark + (alpha,), radius)
    lay.rect(box, (0, 0, 0, 0), max(0, radius - 1))


def field_well(lay, box):
    """The two-pixel sunken edge of an edit field or a drop-down list, and its white face."""
    sunken(lay, grown(box, 1, 1, 1, 1), P.WELL_DARK, P.WELL_LIGHT)
    sunken(lay, box, P.WELL_DARKER, (214, 218, 224))
    lay.rect(box, P.FIELD_FACE + (255,))


def button_face(lay, window, radius=3):
    """A raised push button in its socket, as the dialog shows it at rest."""
    sunken(lay, window, (150, 156, 167), P.WELL_LIGHT, radius + 1)
    lay.rect(window, P.BUTTON_OUTLINE + (255,), radius)
    bevel(lay, inset(window, 1), P.BUTTON_LIGHT + (255,), P.BUTTON_SHADOW + (255,),
          max(0, radius - 1), face=None)


def button_gradients(img, windows, radius=3):
    """Fills the faces of the buttons (inside their bevels) with a soft vertical gradient."""
    for window in windows:
        face = inset(window, 2)
        w, h = face[2] - face[0], face[3] - face[1]
        grad = vertical_gradient(w, h, P.BUTTON_TOP, P.BUTTON_BOTTOM).convert("RGBA")
        mask = Layer(w, h, scale=4, mode="L")
        mask.rect((0, 0, w, h), 255, max(0, radius - 2))
        img.paste(grad, (face[0], face[1]), mask.result())


def heading(img, lay, x, y, text, right, glyph):
    """A group heading: a small glyph, the title in spaced capitals, and an engraved rule to the
    plate's right edge."""
    fnt = font(12, bold=True)
    cx, cy = x + 6, y + 7
    if glyph == "nebula":
        # A small cloud: three overlapping puffs, violet, rose and teal, with a star in it.
        lay.disc(cx - 2.4, cy + 1.0, 3.9, (96, 64, 160, 255))
        lay.disc(cx + 2.2, cy - 0.6, 4.3, (150, 86, 176, 255))
        lay.disc(cx + 0.6, cy + 2.4, 3.2, (40, 140, 160, 255))
        lay.disc(cx + 1.2, cy - 1.4, 2.2, (196, 150, 220, 255))
        sparkle(lay, cx - 1.6, cy + 0.4, 3.6, (255, 255, 255, 255), thin=0.2)
    else:
        lay.polygon(star_points(cx, cy + 0.3, 6.4, 2.7), P.ACCENT_BLUE_DARK + (255,))
        lay.polygon(star_points(cx, cy + 0.3, 4.8, 2.0), P.GOLD + (255,))
    tx = x + 17
    draw_text(img, (tx, y + 1), text, fnt, (255, 255, 255, 200), spacing=1.6)
    draw_text(img, (tx, y), text, fnt, P.INK + (255,), spacing=1.6)
    end = tx + text_width(text, fnt, 1.6) + 8
    ry = y + 7
    lay.rect((end, ry, right, ry + 1), P.PLATE_EDGE_DARK + (255,))
    lay.rect((end, ry + 1, right, ry + 2), P.PLATE_EDGE_LIGHT + (255,))


def caption(img, x, y, text, size=10, align="left", bold=False, colour=P.INK_SOFT, spacing=0.0):
    fnt = font(size, bold)
    w = text_width(text, fnt, spacing)
    if align == "right":
        x -= w
    elif align == "centre":
        x -= w / 2
    x = round(x)
    draw_text(img, (x, y + 1), text, fnt, (255, 255, 255, 170), spacing)
    draw_text(img, (x, y), text, fnt, colour + (255,), spacing)


def background():
    W, H = L.WIDTH, L.HEIGHT
    img = vertical_gradient(W, H, P.METAL_TOP, P.METAL_BOTTOM)
    img = apply_texture(img, brushed(W, H, seed=239, strength=4)).convert("RGBA")

    plates = Layer(W, H)
    for box in (NEBULA_PLATE, STAR_PLATE, TOOL_STRIP, LOWER_PLATE):
        raised_plate(plates, box)
    img = Image.alpha_composite(img, plates.result())

    # The dark wells: the preview's bezel, the banner and the orbit of the memory dots, with
    # their recess edges drawn first and the deep-space picture laid into their shape.
    path = orbit_path()
    rims = Layer(W, H)
    rims.rect(grown(BEZEL, 1, 1, 1, 1), P.WELL_LIGHT + (255,), 8)
    rims.rect(grown(BEZEL, 1, 1, 0, 0), (96, 103, 116, 255), 8)
    rims.rect(grown(BANNER, 1, 1, 1, 1), P.WELL_LIGHT + (255,), 6)
    rims.rect(grown(BANNER, 1, 1, 0, 0), (96, 103, 116, 255), 6)
    rims.line([(x + 0.6, y + 0.6) for x, y in path], P.WELL_LIGHT + (255,), width=14)
    rims.line([(x - 0.6, y - 0.6) for x, y in path], (96, 103, 116, 255), width=14)
    for x, y in (path[-1],):
        rims.disc(x + 0.6, y + 0.6, 7, P.WELL_LIGHT + (255,))
        rims.disc(x - 0.6, y - 0.6, 7, (96, 103, 116, 255))
    img = Image.alpha_composite(img, rims.result())

    mask = Layer(W, H, mode="L")
    mask.rect(BEZEL, 255, 7)
    mask.rect(BANNER, 255, 5)
    mask.line(path, 255, width=12)
    mask.disc(path[-1][0], path[-1][1], 6, 255)
    space = deep_space(W, H, seed=2390)
    img = Image.composite(space, img, mask.result())

    lay = Layer(W, H)
    # The preview pane: a slate edge just inside its box, the picture's frame drawn by the
    # dialog inside that.
    lay.rect(L.PREVIEW, (70, 82, 110, 255))
    lay.rect(inset(L.PREVIEW, 1), (12, 15, 26, 255))

    # Orbit: a fine line along the path and a socket for each dot.
    lay.line(path[8:], (110, 140, 200, 90), width=0.8)
    for d in L.DOTS:
        cx, cy = L.dot_centre(d)
        lay.disc(cx + 0.3, cy + 0.3, 5.4, (64, 76, 104, 255))
        lay.disc(cx - 0.2, cy - 0.2, 5.3, (2, 3, 8, 255))
        lay.disc(cx, cy, 4.7, (14, 18, 30, 255))

    # Sliders: a recess for each track, ticks at 0, 25, 50, 75 and 100 below it, and the field.
    for top in L.NEBULA_ROWS + L.STAR_ROWS:
        box = L.slider_box(top)
        sunken(lay, box, P.WELL_DARKER, P.WELL_LIGHT)
        for k in range(5):
            x = box[0] + 6 + 30 * k  # under the thumb's grip line at 0, 25, 50, 75, 100
            lay.rect((x, box[3] + 3, x + 1, box[3] + 6), P.TICK + (255,))
            lay.rect((x + 1, box[3] + 3, x + 2, box[3] + 6), P.PLATE_EDGE_LIGHT + (255,))
        field_well(lay, L.field_box(top))

    for box in L.COLOUR_BUTTONS:
        sunken(lay, box, P.WELL_DARKER, P.WELL_LIGHT)
        lay.rect(box, (222, 222, 222, 255))

    windows = [L.button_window(box) for _, box in L.ICON_BUTTONS.values()]
    windows += [L.button_window(L.OK_BUTTON), L.button_window(L.CANCEL_BUTTON),
                L.grown(L.button_window(L.ZOOM_PERCENT), top=2)]
    for window in windows:
        button_face(lay, window)

    field_well(lay, L.GLUE_MENU)

    # The settings-name line: an engraved display strip.
    sunken(lay, grown(L.SETTINGS_NAME, 2, 1, 1, 1), P.WELL_DARK, P.WELL_LIGHT, radius=2)
    lay.rect(grown(L.SETTINGS_NAME, 2, 1, 1, 1), (236, 239, 243, 255), 2)
    lay.rect((L.SETTINGS_NAME[0] - 2, L.SETTINGS_NAME[1] - 1, L.SETTINGS_NAME[2] + 1,
              L.SETTINGS_NAME[1]), (206, 211, 219, 255))

    # The dot preview's recess and the logo's round socket.
    sunken(lay, L.DOT_PREVIEW, P.WELL_DARKER, P.WELL_LIGHT)
    lx, ly = (L.LOGO[0] + L.LOGO[2]) / 2, (L.LOGO[1] + L.LOGO[3]) / 2
    lay.disc(lx + 0.7, ly + 0.7, 18.6, P.WELL_LIGHT + (255,))
    lay.disc(lx - 0.5, ly - 0.5, 18.4, P.WELL_DARK + (255,))
    lay.disc(lx, ly, 17.6, (198, 203, 211, 255))

    # Engraved dividers: in the star group above the glue row, and in the tool strip between
    # the colour tools, the file tools and the settings tools.
    def divider(x0, x1, y):
        lay.rect((x0, y, x1, y + 1), P.PLATE_EDGE_DARK + (255,))
        lay.rect((x0, y + 1, x1, y + 2), P.PLATE_EDGE_LIGHT + (255,))

    divider(14, 296, GLUE_DIVIDER_Y)
    divider(314, 374, 205)
    divider(314, 374, 375)

    heading(img, lay, 14, 12, "NEBULA", NEBULA_PLATE[2] - 10, "nebula")
    heading(img, lay, 14, 354, "STARS", STAR_PLATE[2] - 10, "stars")
    img = Image.alpha_composite(img, lay.result())
    button_gradients(img, windows)

    # Tracks drawn in place so the background alone shows the finished panel.
    for top in L.NEBULA_ROWS:
        img.paste(track_nebula(), (L.SLIDER_LEFT, top))
    for top in L.STAR_ROWS:
        img.paste(track_stars(), (L.SLIDER_LEFT, top))

    # Captions.
    caption(img, (TOOL_STRIP[0] + TOOL_STRIP[2]) / 2, 16, "COLOURS", size=9, align="centre",
            bold=True, colour=P.INK, spacing=1.0)
    caption(img, 686, 432, "Zoom", size=11, align="right")
    caption(img, L.SETTINGS_NAME[0], 462, "CURRENT SETTINGS", size=9, bold=True, spacing=1.0)
    caption(img, 885, 435, "Web page", size=11, align="right")
    caption(img, 582, 434, "Info", size=11)

    banner_title(img)
    return img.convert("RGB")


def banner_title(img):
    """The product's name and line in the dark banner between the two groups."""
    x0, y0, x1, y1 = BANNER
    title = "VELLASTRIX"
    fnt = font(24, bold=True)
    spacing = 4.0
    w = text_width(title, fnt, spacing)
    tx = round((x0 + x1 - w) / 2)
    glow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    draw_text(glow, (tx, y0 + 14), title, fnt, (120, 150, 255, 150), spacing)
    glow = glow.filter(ImageFilter.GaussianBlur(3))
    img.alpha_composite(glow)
    draw_text(img, (tx, y0 + 14), title, fnt, (236, 240, 252, 255), spacing)
    sub = "stars  \u00b7  nebulae"
    sf = font(11)
    sw = text_width(sub, sf, 1.5)
    draw_text(img, (round((x0 + x1 - sw) / 2), y0 + 45), sub, sf, (196, 208, 236, 255), 1.5)
