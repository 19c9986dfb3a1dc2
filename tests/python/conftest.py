"""Fixtures of the package's tests: the host program to compare with, run in a private state
folder, and the image files it reads and writes."""

import os
import subprocess
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(__file__))
import imagefiles  # noqa: E402

PROGRAM = os.environ.get("VX_PROGRAM", "vellastrix")


@pytest.fixture(scope="session", autouse=True)
def state_folder(tmp_path_factory):
    """The filter keeps its last settings between runs; the tests keep theirs to themselves."""
    folder = tmp_path_factory.mktemp("state")
    os.environ["VELLASTRIX_STATE_DIR"] = str(folder)
    return folder


def write_image(path, image):
    if image.dtype == np.float32:
        imagefiles.write_float_tiff(path, image)
    else:
        imagefiles.write_png(path, image)


def read_image(path):
    return imagefiles.read_float_tiff(path) if str(path).endswith(".tif") else imagefiles.read_png(path)


class Program:
    """The host program `vellastrix apply`, over arrays."""

    def __init__(self, folder):
        self.folder = folder
        self.runs = 0

    def run(self, *args):
        done = subprocess.run([PROGRAM, *map(str, args), "--quiet"], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done

    def apply(self, image, *args, mask=None):
        """The program's result on `image` (an array; None: a canvas given by --canvas in args)."""
        self.runs += 1
        kind = ".tif" if image is not None and image.dtype == np.float32 else ".png"
        source = self.folder / f"in{self.runs}{kind}"
        output = self.folder / f"out{self.runs}{kind}"
        inputs = []
        if image is not None:
            write_image(source, image)
            inputs = [source]
        if mask is not None:
            write_image(self.folder / f"mask{self.runs}.png", mask)
            args = (*args, "--mask", self.folder / f"mask{self.runs}.png")
        extra = ("--compression", "none") if kind == ".tif" else ()
        self.run("apply", *inputs, output, *args, *extra)
        result = read_image(output)
        return result[:, :, 0] if image is not None and image.ndim == 2 else result


@pytest.fixture
def program(tmp_path):
    return Program(tmp_path)
