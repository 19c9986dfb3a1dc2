"""apply() against the host program on the same pixels, byte for byte, and its argument checks."""

import numpy as np
import pytest

import vellastrix

SKY = {"random seed": 21, "density": 60, "A": 55, "B": 30}


def picture(channels, dtype, rows=48, columns=80):
    """A smooth picture with some grain, and alpha that runs from clear to opaque."""
    y, x = np.mgrid[0:rows, 0:columns]
    grain = np.random.RandomState(channels).rand(rows, columns, channels)
    planes = [(x / columns + y / rows) / 2 * 0.7 + grain[:, :, c] * 0.3 for c in range(channels)]
    if channels in (2, 4):
        planes[-1] = x / (columns - 1)
    unit = np.stack(planes, axis=2)
    if dtype == np.uint8:
        return np.round(unit * 255).astype(np.uint8)
    if dtype == np.uint16:
        return np.round(unit * 65535).astype(np.uint16)
    return unit.astype(np.float32)


def disc(rows=48, columns=80):
    y, x = np.mgrid[0:rows, 0:columns]
    inside = (x - 50) ** 2 + (y - 20) ** 2 < 20 ** 2
    return np.where(inside, 255, np.where((x - 50) ** 2 + (y - 20) ** 2 < 24 ** 2, 100, 0)).astype(np.uint8)


# channels (0: a 2-D grey array), sample type, mask, transparency, glue
CASES = [
    (3, np.uint8, False, "editable", None),
    (0, np.uint8, False, "editable", "screen"),
    (2, np.uint8, True, "editable", None),
    (4, np.uint8, True, "protected", "difference"),
    (4, np.uint8, False, "editable", 62),
    (3, np.uint16, True, "editable", "screen"),
    (1, np.uint16, False, "editable", None),
    (4, np.uint16, False, "protected", None),
    (3, np.float32, False, "editable", None),
    (2, np.float32, True, "editable", None),
]


@pytest.mark.parametrize("channels,dtype,masked,transparency,glue", CASES)
def test_apply_gives_the_programs_samples(program, channels, dtype, masked, transparency, glue):
    image = picture(max(channels, 1), dtype)
    if channels == 0:
        image = image[:, :, 0]
    mask = disc() if masked else None
    settings = dict(SKY, **({"glue": glue} if glue is not None else {}))
    args = [a for k, v in settings.items() for a in ("--set", f"{k}={v}")]
    if transparency == "protected":
        args += ["--transparency", "protected"]
    expected = program.apply(image, *args, mask=mask)
    before = image.copy()
    got = vellastrix.apply(image, mask=mask, settings=SKY, glue=glue, transparency=transparency)
    assert image.tobytes() == before.tobytes(), "the caller's image was changed"
    assert got.shape == image.shape and got.dtype == image.dtype
    assert got.tobytes() == expected.tobytes()
    assert got.tobytes() != image.tobytes()


def test_a_mask_of_zeros_leaves_the_image_as_it_is():
    image = picture(3, np.uint16)
    got = vellastrix.apply(image, mask=np.zeros(image.shape[:2], np.uint8), settings=SKY)
    assert got.tobytes() == image.tobytes()


def test_a_boolean_mask_is_a_mask_of_255():
    image = picture(3, np.uint8)
    selected = disc() > 0
    assert (vellastrix.apply(image, mask=selected, settings=SKY).tobytes()
            == vellastrix.apply(image, mask=np.where(selected, 255, 0).astype(np.uint8), settings=SKY).tobytes())


def test_a_strided_view_is_filtered_as_its_copy():
    image = picture(3, np.uint8, rows=96)
    view = image[::2]
    assert vellastrix.apply(view, settings=SKY).tobytes() == vellastrix.apply(view.copy(), settings=SKY).tobytes()


@pytest.mark.parametrize("image,kwargs,error,text", [
    ([[1, 2]], {}, TypeError, "numpy array"),
    (np.zeros((4, 4, 5), np.uint8), {}, ValueError, "channels"),
    (np.zeros((4,), np.uint8), {}, ValueError, "shape"),
    (np.zeros((0, 4, 3), np.uint8), {}, ValueError, "side"),
    (np.zeros((4, 4, 3), np.float64), {}, TypeError, "float64"),
    (np.zeros((4, 4, 3), np.uint8), dict(mask=np.zeros((4, 5), np.uint8)), ValueError, "mask"),
    (np.zeros((4, 4, 3), np.uint8), dict(mask=np.zeros((4, 4), np.float32)), TypeError, "mask"),
    (np.zeros((4, 4, 3), np.uint8), dict(transparency="locked"), ValueError, "transparency"),
    (np.zeros((4, 4, 3), np.uint8), dict(settings={"glue": 70}), ValueError, "glue"),
])
def test_bad_arguments_raise(image, kwargs, error, text):
    with pytest.raises(error, match=text):
        vellastrix.apply(image, **kwargs)


def test_the_extension_itself_refuses_arrays_it_cannot_read_whole():
    # The package hands the extension C-ordered copies; a strided view or a foreign type given
    # to it directly must be refused, not read past its end.
    from vellastrix import _vellastrix
    image = picture(3, np.uint8, rows=96)
    for bad in (image[::2], image.astype(np.float64), image.transpose(1, 0, 2)):
        with pytest.raises(TypeError, match="C-ordered"):
            _vellastrix.apply(bad, None, [], False, 0)
