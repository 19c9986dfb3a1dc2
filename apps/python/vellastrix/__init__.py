"""Vellastrix: stars and nebulae, rendered from Python.

The filter module (libvellastrix_filter.so) runs inside this process as the host program
``vellastrix`` runs it, so every picture here has the samples the program gives for the same
settings and pixels:

- :func:`render` renders the sky over a canvas of one colour, or a rectangle of it;
- :func:`apply` filters a numpy image (grey or RGB, with or without alpha, 8 or 16 bits or
  float), optionally through a mask;
- settings are a mapping by the names and keys the program's ``--set`` takes
  (``{"density": 80, "random seed": 7, "color A1": "#ff7030", "glue": "screen"}``); keys not
  given keep their factory values. :func:`read_actions`, :func:`write_actions`,
  :func:`read_preset` and :func:`write_preset` move them through action files and presets.

The picture hangs on absolute pixel positions: a rectangle of a picture has the samples of the
same rectangle of the whole, so pieces rendered anywhere fit together. :mod:`vellastrix.dask`
builds on that.

16-bit samples are on the 0..65535 scale of the program's files; float samples are 0..1.
While the filter works the interpreter's lock is released. Renders need no filter module and run
at once beside each other; runs of :func:`apply` go through the module, which keeps one run's
state at a time, so they take turns.
"""

from __future__ import annotations

import numbers
import os
from typing import Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _vellastrix

__all__ = [
    "CUBE_FACES",
    "FilterError",
    "Settings",
    "apply",
    "glue_names",
    "parameter_names",
    "read_actions",
    "read_preset",
    "render",
    "settings",
    "write_actions",
    "write_preset",
]

#: A settings mapping: parameter name or four-character key to a whole number or a text.
Settings = Mapping[str, Union[int, str]]
#: A rectangle of the picture: (top, left, bottom, right), bottom and right exclusive.
Rect = Tuple[int, int, int, int]
#: A colour: "#rrggbb" or (red, green, blue), each 0..255.
Colour = Union[str, Sequence[int]]
PathLike = Union[str, "os.PathLike[str]"]

#: The filter stopped with an error code (its message gives the code and its meaning).
FilterError = _vellastrix.FilterError

# The projections by name, as the extension numbers them.
_PROJECTIONS = {"plane": 0, "cube": 1, "equirect": 2, "dome": 3, "tile": 4}
#: The cube's faces in their order (OpenGL's): +X -X +Y -Y +Z -Z.
CUBE_FACES = ("px", "nx", "py", "ny", "pz", "nz")
_DEPTHS = {8: np.uint8, 16: np.uint16, 32: np.float32}
_MAX_SIDE = 1 << 20
# The longest side of a tile, as `vellastrix sky --projection tile` takes it.
_MAX_TILE_SIDE = 1 << 16


def _whole(value: object, what: str, least: int = 0, most: Optional[int] = None) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be a whole number, not {type(value).__name__}")
    number = int(value)
    if number < least or (most is not None and number > most):
        upper = "" if most is None else f" and at most {most}"
        raise ValueError(f"{what} must be at least {least}{upper}, not {number}")
    return number


def _entries(settings: Optional[Settings], glue: Union[None, int, str] = None) -> list:
    """The mapping's entries as (key, value) pairs, checked for their types; glue last."""
    if settings is None:
        settings = {}
    if not isinstance(settings, Mapping):
        raise TypeError(f"settings must be a mapping of names to values, not {type(settings).__name__}")
    entries = []
    for key, value in list(settings.items()) + ([("glue", glue)] if glue is not None else []):
        if not isinstance(key, str):
            raise TypeError(f"settings: the name {key!r} is not a text")
        if isinstance(value, bool) or not isinstance(value, (numbers.Integral, str)):
            raise TypeError(f"settings[{key}]: {value!r} is not a whole number or a text")
        entries.append((key, value if isinstance(value, str) else int(value)))
    return entries


def _threads(threads: Optional[int]) -> int:
    return 0 if threads is None else _whole(threads, "threads", 1)


def _canvas(canvas: Optional[Colour]) -> Tuple[int, int, int]:
    if canvas is None:
        return (0, 0, 0)
    if isinstance(canvas, str):
        text = canvas[1:] if canvas.startswith("#") else ""
        if len(text) != 6 or any(c not in "0123456789abcdefABCDEF" for c in text):
            raise ValueError(f"canvas: {canvas!r} is not a colour #rrggbb")
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))  # type: ignore[return-value]
    if not isinstance(canvas, Sequence) or len(canvas) != 3:
        raise TypeError("canvas must be '#rrggbb' or three whole numbers (red, green, blue)")
    return tuple(_whole(c, "canvas channel", 0, 255) for c in canvas)  # type: ignore[return-value]


def _path(path: PathLike) -> str:
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"a path must be a text or a path, not {type(path).__name__}")
    text = os.fspath(path)
    return os.fsdecode(text)


def _as_dict(entries: list) -> dict:
    return {key: value for key, value in entries}


def _face(projection: str, face: Union[None, int, str]) -> int:
    if projection != "cube":
        if face is not None:
            raise ValueError(f"face={face!r}: the {projection} projection has no faces")
        return 0
    if face in CUBE_FACES:
        return CUBE_FACES.index(face)
    if isinstance(face, numbers.Integral) and not isinstance(face, bool) and 0 <= face < 6:
        return int(face)
    raise ValueError(f"face={face!r}: a cube's face is one of {', '.join(CUBE_FACES)} (or 0 to 5)")


def _check_sky_size(projection: str, width: int, height: int) -> None:
    if projection in ("cube", "dome") and width != height:
        raise ValueError(f"a {projection} picture is square, not {width} x {height}")
    if projection == "equirect" and width != 2 * height:
        raise ValueError(f"an equirect panorama is twice as wide as high, not {width} x {height}")
    if projection == "tile" and max(width, height) > _MAX_TILE_SIDE:
        raise ValueError(f"a tile's sides are 1 to {_MAX_TILE_SIDE} pixels, not {width} x {height}")


def render(width: int, height: int, *, rect: Optional[Rect] = None, projection: str = "plane",
           face: Union[None, int, str] = None, depth: int = 8, canvas: Optional[Colour] = None,
           glue: Union[None, int, str] = None, settings: Optional[Settings] = None,
           threads: Optional[int] = None, reference: Optional[int] = None) -> np.ndarray:
    """Renders the sky of a width x height picture, or the rectangle ``rect`` of it.

    The result is a new array of shape (rows, columns, 3), RGB, of uint8 (``depth=8``), uint16
    (16, on the 0..65535 scale) or float32 (32, 0..1). On the plane these are the samples that
    ``vellastrix apply`` gives over a canvas of that size, colour and depth (``vellastrix apply
    --canvas WxH:#RRGGBB`` at 8 bits) with the same settings, inside ``rect``; in a sky's
    projection those that ``vellastrix sky --projection P --size S`` gives (its settings are
    those the filter records, so colour channels count to their high byte).

    Args:
        width, height: the whole picture, 1 to 1048576 pixels each.
        rect: (top, left, bottom, right) of the picture to render, bottom and right exclusive;
            the whole picture when None. The samples of a rectangle are those of the same
            rectangle of the whole picture.
        projection: "plane" (the filter's picture), or the sky around a camera: "cube" (one
            face, width x width), "equirect" (a 2:1 panorama in Blender's frame) or "dome" (a
            180-degree fisheye dome master, square); the frames are those of ``vellastrix sky``.
            Or "tile": a flat width x height picture of the plane's look (each side 1 to 65536)
            that repeats seamlessly left-right and top-bottom, the samples of ``vellastrix sky
            --projection tile --size WxH``; the rectangles of one tile fit together into it.
        face: the cube's face, "px", "nx", "py", "ny", "pz" or "nz" (or 0 to 5); only for "cube".
        depth: 8, 16 or 32 (float) bits per sample.
        canvas: the colour the sky is laid on, "#rrggbb" or (red, green, blue); black when None.
        glue: the glue mode by name or number (as ``settings["glue"]``, which it overrides).
        settings: the filter's parameters by name or key (see :func:`settings`); keys not given
            keep their factory values.
        threads: the most worker threads to use; all processors when None.
        reference: a sky's size its scale refers to (``--reference``: a face's side, the
            panorama's width, the dome's side); the picture's own when None. The plane and
            the tile take none: they are drawn at their own scale.

    Raises:
        TypeError, ValueError: a bad argument or setting (the message names it).
        MemoryError, FilterError: no memory for the picture, or for the render's tiles.
        KeyboardInterrupt: Ctrl-C cancelled the render (it is looked at between bands of rows).

    Renders run at once in several threads; each gives the bytes it gives alone.
    """
    width = _whole(width, "width", 1, _MAX_SIDE)
    height = _whole(height, "height", 1, _MAX_SIDE)
    if not isinstance(projection, str):
        raise TypeError(f"projection must be a text, not {type(projection).__name__}")
    if projection not in _PROJECTIONS:
        raise ValueError(f"projection {projection!r} is unknown ({', '.join(_PROJECTIONS)} are)")
    face_number = _face(projection, face)
    _check_sky_size(projection, width, height)
    if reference is not None and projection in ("plane", "tile"):
        raise ValueError(f"reference: the {projection}'s scale refers to no other size")
    reference = 0 if reference is None else _whole(reference, "reference", 1, _MAX_SIDE)
    if isinstance(depth, bool) or depth not in _DEPTHS:
        raise ValueError(f"depth must be 8, 16 or 32, not {depth!r}")
    if rect is None:
        box = (0, 0, height, width)
    else:
        if not isinstance(rect, Sequence) or len(rect) != 4:
            raise TypeError("rect must be (top, left, bottom, right)")
        box = tuple(_whole(v, "rect", 0) for v in rect)
        top, left, bottom, right = box
        if not (top < bottom <= height and left < right <= width):
            raise ValueError(f"rect {tuple(box)} is not a non-empty rectangle inside the "
                             f"{width} x {height} picture")
    return _vellastrix.render(width, height, box, _PROJECTIONS[projection], face_number, reference,
                              int(depth), _canvas(canvas), _entries(settings, glue), _threads(threads))


def apply(image: np.ndarray, *, mask: Optional[np.ndarray] = None, settings: Optional[Settings] = None,
          glue: Union[None, int, str] = None, transparency: str = "editable",
          threads: Optional[int] = None) -> np.ndarray:
    """Filters an image: the samples ``vellastrix apply`` gives on the same pixels.

    Args:
        image: (rows, columns) grey or (rows, columns, channels) with 1 to 4 channels (grey,
            grey and alpha, RGB, RGBA), of uint8, uint16 (0..65535) or float32. It is not
            changed; the result is a new array of the same shape and type.
        mask: the selection, (rows, columns) of uint8 (or bool) of the image's size. The filter
            works over the mask's bounding box and leaves pixels where the mask is 0 as they
            were; a mask of zeros leaves the whole image as it is.
        settings: the filter's parameters by name or key (see :func:`settings`).
        glue: the glue mode by name or number (as ``settings["glue"]``, which it overrides).
        transparency: "editable" (the filter may change alpha) or "protected" (alpha is kept).
        threads: the most worker threads to use; all processors when None.

    Raises:
        TypeError, ValueError: a bad argument or setting, or an image the filter cannot take.
        FilterError: the filter stopped with an error.
        KeyboardInterrupt: Ctrl-C cancelled the run.
    """
    if not isinstance(image, np.ndarray):
        raise TypeError(f"image must be a numpy array, not {type(image).__name__}")
    if image.ndim not in (2, 3) or (image.ndim == 3 and not 1 <= image.shape[2] <= 4):
        raise ValueError(f"image of shape {image.shape}: it must be (rows, columns) or "
                         "(rows, columns, 1 to 4 channels)")
    if image.dtype not in (np.uint8, np.uint16, np.float32):
        raise TypeError(f"image samples of {image.dtype}: they must be uint8, uint16 or float32")
    if not (1 <= image.shape[0] <= _MAX_SIDE and 1 <= image.shape[1] <= _MAX_SIDE):
        raise ValueError(f"image of shape {image.shape}: each side must be 1 to {_MAX_SIDE} pixels")
    if transparency not in ("editable", "protected"):
        raise ValueError(f"transparency must be 'editable' or 'protected', not {transparency!r}")
    selection = None
    if mask is not None:
        if not isinstance(mask, np.ndarray):
            raise TypeError(f"mask must be a numpy array, not {type(mask).__name__}")
        if mask.ndim == 3 and mask.shape[2] == 1:
            mask = mask[:, :, 0]
        if mask.shape != image.shape[:2]:
            raise ValueError(f"the mask is {mask.shape[1]} x {mask.shape[0]} but the image is "
                             f"{image.shape[1]} x {image.shape[0]}")
        if mask.dtype == np.bool_:
            mask = mask.astype(np.uint8) * np.uint8(255)
        if mask.dtype != np.uint8:
            raise TypeError(f"mask samples of {mask.dtype}: they must be uint8 or bool")
        selection = np.ascontiguousarray(mask)
    return _vellastrix.apply(np.ascontiguousarray(image), selection, _entries(settings, glue),
                             transparency == "protected", _threads(threads))


def settings(values: Optional[Settings] = None, *, glue: Union[None, int, str] = None) -> dict:
    """Every parameter by its name, with the value a run of ``values`` uses.

    The factory values, then those of ``values``, in the filter's order: whole numbers, colour
    channels 0..255 (a colour given whole, ``"color A1": "#e3dc1b"``, comes back as its three
    channels), the glue by name. Raises ValueError for a name or value the filter does not take.
    """
    return _as_dict(_vellastrix.complete(_entries(values, glue)))


def parameter_names() -> list:
    """The parameters' names in the filter's order (``density``, ``random seed``, ...)."""
    return list(_vellastrix.parameter_names())


def glue_names() -> list:
    """The 69 glue modes' names, mode 1 first; ``glue`` also takes the numbers 1 to 69."""
    return list(_vellastrix.glue_names())


def read_actions(path: PathLike) -> dict:
    """The settings an action file (``vellastrix --play``/``--record``) gives, by name.

    Only the parameters the file lists are in the result. Raises OSError when the file cannot
    be read (FileNotFoundError, IsADirectoryError...) and ValueError when it is not an action
    file of the filter's parameters.
    """
    return _as_dict(_vellastrix.read_actions(_path(path)))


def write_actions(path: PathLike, values: Settings) -> None:
    """Writes the settings as an action file that ``vellastrix apply --play`` plays.

    The file lists the parameters given (a colour given whole as its three channels), in the
    order given; it is written under a temporary name and renamed, so it is never half-written.
    """
    _vellastrix.write_actions(_path(path), _entries(values))


def read_preset(path: PathLike) -> dict:
    """Every parameter of a preset (``.q9r`` settings file, as the dialog saves), by name.

    Colour channels come back as 0..255: the high byte of the file's 16-bit channel. Raises
    OSError when the file cannot be read and ValueError when it is too short to be one.
    """
    return _as_dict(_vellastrix.read_preset(_path(path)))


def write_preset(path: PathLike, values: Settings) -> None:
    """Writes a preset (``.q9r`` settings file) of the factory settings changed by ``values``.

    The dialog's Open reads it; it carries no thumbnail.
    """
    _vellastrix.write_preset(_path(path), _entries(values))
