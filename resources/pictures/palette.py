"""The colours of the dialogs' look: brushed light-grey metal panels, dark deep-space wells for
the preview and the memory-dot orbit, one warm accent (the orange of the current dot) and one
cool accent (the blue of kept dots and headings)."""

METAL_TOP = (214, 218, 225)
METAL_BOTTOM = (192, 197, 206)
PLATE_TOP = (226, 229, 234)
PLATE_BOTTOM = (210, 214, 221)
PLATE_EDGE_LIGHT = (246, 248, 250)
PLATE_EDGE_DARK = (150, 157, 168)
PLATE_OUTLINE = (128, 135, 147)

WELL_DARK = (112, 119, 131)      # top-left edge of a recess
WELL_DARKER = (72, 78, 90)
WELL_LIGHT = (244, 246, 249)     # bottom-right edge of a recess
FIELD_FACE = (255, 255, 255)

BUTTON_TOP = (244, 245, 247)
BUTTON_BOTTOM = (214, 218, 224)
BUTTON_LIGHT = (255, 255, 255)
BUTTON_SHADOW = (132, 138, 149)
BUTTON_OUTLINE = (86, 92, 104)

INK = (31, 38, 50)               # headings and glyph outlines
INK_SOFT = (84, 92, 106)         # captions
TICK = (132, 139, 151)

SPACE_DEEP = (8, 11, 24)
SPACE_RIM = (38, 46, 68)

ACCENT_BLUE = (58, 110, 176)
ACCENT_BLUE_DARK = (34, 70, 124)
ACCENT_ORANGE = (240, 138, 36)
ACCENT_ORANGE_DARK = (176, 92, 14)
ACCENT_VIOLET = (122, 84, 186)
ACCENT_TEAL = (42, 160, 168)
GOLD = (246, 196, 64)
GOLD_DARK = (176, 124, 20)
