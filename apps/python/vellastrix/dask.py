"""Skies of any size as dask arrays, rendered chunk by chunk.

A picture of Vellastrix is a pure function of its settings and the rectangle asked for, so a
chunk is one :func:`vellastrix.render` of its rectangle and the chunks fit together into the
picture one render of the whole would give, byte for byte, whatever the chunking, the order or
the machine each chunk is rendered on.

    >>> import vellastrix.dask
    >>> sky = vellastrix.dask.render_array(65536, 32768, chunks=4096, projection="equirect",
    ...                                    settings={"random seed": 7})
    >>> sky.to_zarr("sky.zarr")            # on a distributed.Client, the cluster renders it
"""

from __future__ import annotations

from typing import Optional, Tuple, Union

import dask.array as da
import numpy as np
from dask.array.core import normalize_chunks
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

import vellastrix

__all__ = ["render_array"]

Chunks = Union[int, Tuple[int, int], Tuple[Tuple[int, ...], Tuple[int, ...]]]


def _render_block(width: int, height: int, rect: Tuple[int, int, int, int], options: dict) -> np.ndarray:
    return vellastrix.render(width, height, rect=rect, **options)


def render_array(width: int, height: int, *, chunks: Chunks = 1024, projection: str = "plane",
                 face: Union[None, int, str] = None, depth: int = 8,
                 canvas: Optional[vellastrix.Colour] = None, glue: Union[None, int, str] = None,
                 settings: Optional[vellastrix.Settings] = None, threads: Optional[int] = None,
                 reference: Optional[int] = None) -> da.Array:
    """A dask array of shape (height, width, 3) whose chunks are renders of their rectangles.

    Nothing is rendered until the array is computed (``compute``, ``to_zarr``, ``store``...);
    each chunk is then one :func:`vellastrix.render` call of the chunk's rectangle with these
    arguments, which mean what they mean there. In every projection the chunks make exactly the
    picture one render of the whole gives: a tile's chunks are rectangles of the one tile of
    ``width`` x ``height``, so the assembled array repeats seamlessly as that tile does.

    Args:
        width, height: the whole picture.
        chunks: the rows and columns of a chunk (one number for square chunks, a pair, or the
            explicit sizes as dask takes them); a chunk holds all three channels.
        threads: worker threads of each chunk's render; all processors when None (on a cluster
            of several workers a machine, the processors divided among them is the better figure).

    The arguments are checked here, before any task is made, as :func:`vellastrix.render`
    checks them (a bad setting raises ValueError now, not on a worker).
    """
    options = dict(projection=projection, face=face, depth=depth, canvas=canvas, glue=glue,
                   settings=dict(settings) if settings is not None else None, threads=threads,
                   reference=reference)
    # One pixel's render checks every argument and setting, and gives the type.
    sample = vellastrix.render(width, height, rect=(0, 0, 1, 1), **options)
    if isinstance(chunks, int) or (isinstance(chunks, tuple) and len(chunks) == 2):
        chunks = tuple(chunks) + (3,) if isinstance(chunks, tuple) else (chunks, chunks, 3)
    sizes = normalize_chunks(chunks, shape=(height, width, 3), dtype=sample.dtype)
    name = "vellastrix-render-" + tokenize(width, height, sizes, options)
    graph = {}
    top = 0
    for i, rows in enumerate(sizes[0]):
        left = 0
        for j, columns in enumerate(sizes[1]):
            rect = (top, left, top + rows, left + columns)
            graph[(name, i, j, 0)] = (_render_block, width, height, rect, options)
            left += columns
        top += rows
    layers = HighLevelGraph.from_collections(name, graph, dependencies=[])
    return da.Array(layers, name, sizes, dtype=sample.dtype, meta=np.empty((0, 0, 0), sample.dtype))
