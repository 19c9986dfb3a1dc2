"""vellastrix.dask: chunks rendered apart, on a cluster of worker processes, are the picture."""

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
    with pytest.raises(NotImplementedError):
        vellastrix.dask.render_array(100, 100, projection="equirect")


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
