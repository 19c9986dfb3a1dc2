"""render() against the host program over canvases, byte for byte, and its argument checks."""

import threading

import numpy as np
import pytest

import vellastrix

SKY = {"random seed": 7, "density": 70, "A": 60, "B": 40}

# depth, glue, canvas colour, the rectangle rendered (None: the whole 96 x 64 picture)
CASES = [
    (8, None, None, None),
    (8, "screen", "#304870", (10, 20, 50, 90)),
    (8, 62, "#c08040", None),
    (16, None, "#203040", None),
    (16, "difference", "#808080", (0, 30, 64, 96)),
    (32, None, "#000000", None),
    (32, "screen", "#405060", (5, 5, 40, 60)),
]


def canvas_image(depth, colour, width=96, height=64):
    rgb = np.array([int((colour or "#000000")[i:i + 2], 16) for i in (1, 3, 5)])
    if depth == 8:
        samples = rgb.astype(np.uint8)
    elif depth == 16:
        samples = (rgb * 257).astype(np.uint16)
    else:
        samples = (rgb / np.float32(255)).astype(np.float32)
    return np.broadcast_to(samples, (height, width, 3)).copy()


@pytest.mark.parametrize("depth,glue,canvas,rect", CASES)
def test_render_gives_the_programs_samples(program, depth, glue, canvas, rect):
    settings = dict(SKY, **({"glue": glue} if glue is not None else {}))
    sets = [a for k, v in settings.items() for a in ("--set", f"{k}={v}")]
    if rect is not None:
        sets += ["--rect", ",".join(map(str, rect))]
    if depth == 8:
        expected = program.apply(None, "--canvas", f"96x64:{canvas or '#000000'}", *sets)
    else:
        expected = program.apply(canvas_image(depth, canvas), *sets)
    got = vellastrix.render(96, 64, depth=depth, canvas=canvas, glue=glue, settings=SKY, rect=rect)
    if rect is not None:
        top, left, bottom, right = rect
        expected = expected[top:bottom, left:right]
    assert got.dtype == {8: np.uint8, 16: np.uint16, 32: np.float32}[depth]
    assert got.shape == expected.shape
    assert got.tobytes() == expected.tobytes()


# projection, the sky command's size and options, depth, the face, the rectangle rendered
SKIES = [
    ("equirect", "256", 8, None, None),
    ("equirect", "256", 16, None, (20, 100, 90, 256)),
    ("cube", "64", 8, "px", None),
    ("cube", "64", 16, "nz", None),
    ("dome", "96", 32, None, None),
    ("dome", "96", 8, None, (0, 0, 48, 40)),
    ("tile", "160x96", 8, None, None),
    ("tile", "160x96", 16, None, (30, 70, 96, 160)),
    ("tile", "57x131", 32, None, None),
]


@pytest.mark.parametrize("projection,size,depth,face,rect", SKIES)
def test_skies_give_the_sky_commands_samples(program, tmp_path, projection, size, depth, face, rect):
    settings = {"random seed": 9, "density": 75, "glue": "screen"}
    sets = [a for k, v in settings.items() for a in ("--set", f"{k}={v}")]
    kind = ".tif" if depth == 32 else ".png"
    output = tmp_path / (f"sky_{{face}}{kind}" if face else f"sky{kind}")
    extra = ("--compression", "none") if depth == 32 else ()
    program.run("sky", "--projection", projection, "--size", size, output, "--depth", depth, *sets, *extra)
    from conftest import read_image
    expected = read_image(str(output).replace("{face}", face or ""))
    if "x" in size:
        width, height = map(int, size.split("x"))
    else:
        width = int(size)
        height = width // 2 if projection == "equirect" else width
    got = vellastrix.render(width, height, projection=projection, face=face, depth=depth, settings=settings,
                            rect=rect)
    if rect is not None:
        expected = expected[rect[0]:rect[2], rect[1]:rect[3]]
    assert got.tobytes() == expected.tobytes()


def test_rectangles_tile_the_whole_picture():
    whole = vellastrix.render(200, 120, settings=SKY, threads=3)
    pieces = [[vellastrix.render(200, 120, rect=(t, l, t + 40, l + 50), settings=SKY, threads=1)
               for l in range(0, 200, 50)] for t in range(0, 120, 40)]
    joined = np.concatenate([np.concatenate(row, axis=1) for row in pieces], axis=0)
    assert joined.tobytes() == whole.tobytes()


def test_threads_running_at_once_give_what_each_gives_alone():
    photo = np.random.RandomState(3).randint(0, 256, (300, 400, 3)).astype(np.uint8)
    jobs = [lambda: vellastrix.render(400, 300, settings={"random seed": 11, "density": 90}, canvas="#102030"),
            lambda: vellastrix.render(400, 300, settings={"random seed": 12, "A": 90}, glue="screen", depth=16,
                                      threads=2),
            lambda: vellastrix.apply(photo, settings={"random seed": 13}, threads=3)]
    alone = [job() for job in jobs]
    results = [[] for _ in jobs]
    start = threading.Barrier(len(jobs))

    def work(i):
        start.wait()
        for _ in range(3):
            results[i].append(jobs[i]().tobytes())

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, expected in enumerate(alone):
        assert results[i] == [expected.tobytes()] * 3


@pytest.mark.parametrize("kwargs,error,text", [
    (dict(width=0), ValueError, "width"),
    (dict(width=1.5), TypeError, "width"),
    (dict(height=True), TypeError, "height"),
    (dict(depth=12), ValueError, "depth"),
    (dict(rect=(0, 0, 10)), TypeError, "rect"),
    (dict(rect=(10, 0, 10, 5)), ValueError, "rect"),
    (dict(rect=(0, 0, 65, 10)), ValueError, "inside"),
    (dict(canvas="#12345"), ValueError, "canvas"),
    (dict(canvas=(0, 0, 256)), ValueError, "canvas"),
    (dict(projection="tile", width=65537), ValueError, "65536"),
    (dict(projection="tile", face="px"), ValueError, "face"),
    (dict(projection="tile", reference=100), ValueError, "reference"),
    (dict(projection="mercator"), ValueError, "mercator"),
    (dict(face="px"), ValueError, "face"),
    (dict(projection="cube", width=64, height=64), ValueError, "face"),
    (dict(projection="cube", width=64, height=64, face="up"), ValueError, "face"),
    (dict(projection="cube", width=64, height=64, face=6), ValueError, "face"),
    (dict(projection="cube", face="px"), ValueError, "square"),
    (dict(projection="dome"), ValueError, "square"),
    (dict(projection="equirect", width=100, height=64), ValueError, "twice"),
    (dict(reference=100), ValueError, "reference"),
    (dict(projection="dome", width=64, height=64, reference=0), ValueError, "reference"),
    (dict(threads=0), ValueError, "threads"),
    (dict(glue="sparkly"), ValueError, "glue"),
    (dict(settings={"sparkle": 3}), ValueError, "sparkle"),
    (dict(settings={"density": "lots"}), ValueError, "not a whole number"),
    (dict(settings={"density": 2 ** 40}), ValueError, "not a whole number"),
    (dict(settings={"color A1 red": 300}), ValueError, "0 to 255"),
    (dict(settings={"color A1": "#e3dc1"}), ValueError, "colour"),
    (dict(settings={"density": 5.5}), TypeError, "density"),
    (dict(settings={"density": None}), TypeError, "density"),
    (dict(settings={3: 4}), TypeError, "name"),
    (dict(settings={"density=3": 4}), ValueError, "density=3"),
    (dict(settings=[("density", 3)]), TypeError, "mapping"),
])
def test_bad_arguments_raise(kwargs, error, text):
    args = dict(width=96, height=64)
    args.update(kwargs)
    with pytest.raises(error, match=text):
        vellastrix.render(args.pop("width"), args.pop("height"), **args)


def test_help_names_the_arguments():
    doc = vellastrix.render.__doc__
    for word in ("rect", "projection", "face", "depth", "canvas", "glue", "settings", "threads"):
        assert word + ":" in doc
