"""Every picture of the dialogs: file name (NAME_NUMBER.png) and how to make it."""

from . import boxes, brand, dialog, icons
from . import layout as L
import os

from .draw import FONT_DIR, save_png


def _icon_sizes():
    """Each icon is as large as the client area of the button that shows it."""
    return {icon: (box[2] - box[0], box[3] - box[1]) for icon, box in L.ICON_BUTTONS.values()}


def pictures():
    result = [
        ("background_239.png", dialog.background),
        ("track_stars_101.png", dialog.track_stars),
        ("track_nebula_102.png", dialog.track_nebula),
        ("thumb_120.png", dialog.thumb),
        ("dot_frame_217.png", dialog.dot_preview_frame),
        ("logo_183.png", brand.logo),
        ("cursor_closed_hand_107.png", brand.closed_hand),
        ("cursor_open_hand_108.png", brand.open_hand),
        ("maker_wordmark_127.png", boxes.maker_wordmark),
        ("maker_mark_136.png", boxes.maker_mark),
        ("warning_148.png", boxes.warning_sign),
        ("about_banner_175.png", boxes.product_banner),
        ("quick_reference_180.png", boxes.quick_reference),
    ]
    for number in sorted(dialog.DOT_LOOKS):
        result.append((f"dot_{number}.png", lambda n=number: dialog.dot(n)))
    sizes = _icon_sizes()
    for number, (name, make) in sorted(icons.ICONS.items()):
        w, h = sizes[number]
        result.append((f"icon_{name}_{number}.png", lambda m=make, w=w, h=h: m(w, h)))
    return result


save = save_png


def fonts_present():
    return all(os.path.exists(os.path.join(FONT_DIR, f))
               for f in ("LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"))
