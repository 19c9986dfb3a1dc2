"""vellastrix.dask: chunks rendered apart, on a cluster of worker processes, are the picture."""

import os
import subprocess
import sys

import dask
import numpy as np
import pytest
import zarr

import vellastrix
import vellastrix.dask

SKY = {"random seed": 31, "density": 65, "A": 50, "B": 45}


def test_chunks_of_any_shape_make_the_picture():
    whole = vellastrix.render(300, 200, settings=SKY, depth=16)
    sky = vellastrix.dask.render_array(300, 200, chunks=(64, 100), settings=SKY, depth=16, threads=2)
    assert sky.shape == (200, 300, 3) and sky.dtype == np.uint16
    assert sky.chunks == ((64, 64, 64, 8), (100, 100, 100), (3,))
    with dask.config.set(scheduler="threads"):
        assert sky.compute().tobytes() == whole.tobytes()
        # A slice computes only the chunks it touches and gives the slice of the picture.
        assert sky[70:150, 90:210].compute().tobytes() == whole[70:150, 90:210].tobytes()


def test_bad_arguments_raise_before_any_task():
    with pytest.raises(ValueError, match="sparkle"):
        vellastrix.dask.render_array(100, 100, settings={"sparkle": 1})
    with pytest.raises(ValueError, match="reference"):
        vellastrix.dask.render_array(100, 100, projection="tile", reference=200)
    with pytest.raises(ValueError, match="twice"):
        vellastrix.dask.render_array(100, 100, projection="equirect")


def test_a_panoramas_chunks_make_the_panorama():
    whole = vellastrix.render(512, 256, projection="equirect", settings=SKY, reference=1024)
    sky = vellastrix.dask.render_array(512, 256, chunks=(100, 128), projection="equirect", settings=SKY,
                                       reference=1024, threads=2)
    with dask.config.set(scheduler="threads"):
        assert sky.compute().tobytes() == whole.tobytes()


def test_a_tiles_chunks_make_the_tile():
    # Chunks that do not divide the tile's sides: the last row and column of chunks are narrow.
    whole = vellastrix.render(250, 170, projection="tile", settings=SKY, depth=16)
    sky = vellastrix.dask.render_array(250, 170, chunks=(64, 96), projection="tile", settings=SKY, depth=16,
                                       threads=2)
    with dask.config.set(scheduler="threads"):
        assert sky.compute().tobytes() == whole.tobytes()


def test_a_cluster_of_four_processes_renders_the_sky_into_zarr(tmp_path):
    distributed = pytest.importorskip("distributed")
    width, height = 8192, 4096
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        sky = vellastrix.dask.render_array(width, height, chunks=1024, settings=SKY, threads=4)
        sky.to_zarr(str(tmp_path / "sky.zarr"))
    stored = zarr.open(str(tmp_path / "sky.zarr"), mode="r")
    assert stored.shape == (height, width, 3) and stored.chunks == (1024, 1024, 3)
    assert stored[:].tobytes() == vellastrix.render(width, height, settings=SKY).tobytes()


EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "apps", "python", "examples")


def run_example(name, *args):
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *map(str, args)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def test_the_panorama_example_stores_the_sky(tmp_path):
    store = tmp_path / "pano.zarr"
    assert run_example("panorama_zarr.py", store, 1500, 750) == [str(store)]
    expected = vellastrix.render(1500, 750, threads=3, projection="equirect",
                                 settings={"random seed": 2027, "density": 70})
    assert zarr.open(str(store), mode="r")[:].tobytes() == expected.tobytes()


def test_the_many_skies_example_writes_one_picture_a_seed(tmp_path):
    from PIL import Image
    paths = run_example("many_skies.py", tmp_path, 40, 3, "--size", "64x32")
    assert [os.path.basename(p) for p in paths] == ["sky-40.png", "sky-41.png", "sky-42.png"]
    expected = vellastrix.render(64, 32, settings={"random seed": 41, "density": 60})
    assert np.asarray(Image.open(paths[1])).tobytes() == expected.tobytes()
