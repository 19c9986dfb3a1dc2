"""Where the main dialog's controls sit, in client pixels (left, top, right, bottom; right and
bottom exclusive). The background is drawn around these boxes so that every control lands in
its frame; they must match the dialog's own layout table."""

WIDTH, HEIGHT = 923, 573

# Slider rows: (slider top, group). Slider box: 129..264 x top..top+12; field 272..296 x
# top-2..top+10; label ends at x 120.
NEBULA_ROWS = [47, 89, 133, 161, 189, 217, 245]
STAR_ROWS = [383, 410, 438, 466, 494]
SLIDER_LEFT, SLIDER_RIGHT, SLIDER_HEIGHT = 129, 264, 12
FIELD_LEFT, FIELD_RIGHT = 272, 296


def slider_box(top):
    return (SLIDER_LEFT, top, SLIDER_RIGHT, top + SLIDER_HEIGHT)


def field_box(top):
    return (FIELD_LEFT, top - 2, FIELD_RIGHT, top + 10)


COLOUR_BUTTONS = [(315, 43, 335, 63), (352, 43, 372, 63), (315, 84, 335, 104), (352, 84, 372, 104)]

# Icon buttons: control id -> (icon resource number, layout box). The icon has the size of the
# box; the button's window is the box grown by 2 pixels to the left and upward.
ICON_BUTTONS = {
    12: (231, (273, 537, 288, 551)),   # next glue mode
    14: (181, (314, 126, 374, 155)),   # random nebula colours
    35: (240, (314, 245, 374, 274)),   # open settings
    26: (241, (314, 292, 374, 321)),   # save settings
    117: (232, (314, 339, 374, 368)),  # export PSD
    75: (186, (314, 386, 374, 415)),   # new random seed
    74: (242, (314, 433, 374, 462)),   # undo
    115: (225, (314, 480, 374, 509)),  # reset
    72: (237, (314, 527, 374, 556)),   # random settings
    116: (235, (555, 429, 577, 451)),  # quick reference
    33: (169, (693, 432, 707, 446)),   # zoom out
    32: (5, (753, 432, 767, 446)),     # zoom in
    150: (236, (889, 430, 911, 452)),  # web page
}
OK_BUTTON = (850, 529, 910, 558)
CANCEL_BUTTON = (554, 529, 614, 558)
ZOOM_PERCENT = (713, 430, 748, 447)  # grown by 2 left and 4 up
GLUE_MENU = (129, 534, 263, 550)     # already widened
PREVIEW = (408, 6, 912, 416)
SETTINGS_NAME = (555, 476, 912, 494)
DOT_PREVIEW = (418, 430, 514, 526)
LOGO = (17, 528, 49, 560)

# Memory dots 0..24: left, top of each 12 x 12 box; the 8 x 8 picture is drawn at left, top + 2.
DOTS = [(401, 419), (405, 431), (405, 443), (401, 456), (397, 469), (393, 482), (393, 495),
        (397, 507), (404, 518), (412, 528), (423, 536), (435, 545), (448, 551), (463, 555),
        (478, 555), (492, 551), (505, 545), (517, 536), (526, 524), (532, 511), (536, 496),
        (536, 481), (532, 467), (526, 454), (517, 442)]


def dot_centre(dot):
    left, top = dot
    return (left + 4.0, top + 6.0)


def grown(box, left=0, top=0, right=0, bottom=0):
    return (box[0] - left, box[1] - top, box[2] + right, box[3] + bottom)


def button_window(box):
    """A push button's window: its layout box grown by 2 pixels to the left and upward."""
    return grown(box, left=2, top=2)
