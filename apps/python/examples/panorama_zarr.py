#!/usr/bin/env python3
"""Renders one enormous panorama into a Zarr store on a distributed cluster, chunk by chunk.

    panorama_zarr.py STORE [WIDTH HEIGHT] [--scheduler ADDRESS]

Without --scheduler a cluster of worker processes starts on this machine; with it, the
workers of a running cluster render (each needs the vellastrix package installed).
"""

import argparse

import distributed

import vellastrix.dask


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("store")
    parser.add_argument("size", nargs="*", type=int, default=[65536, 32768])
    parser.add_argument("--scheduler")
    args = parser.parse_args()
    width, height = args.size
    with (distributed.Client(args.scheduler) if args.scheduler
          else distributed.Client(n_workers=5, threads_per_worker=1)):
        sky = vellastrix.dask.render_array(width, height, chunks=4096, threads=3, projection="equirect",
                                           settings={"random seed": 2027, "density": 70})
        sky.to_zarr(args.store, overwrite=True)
    print(args.store)


if __name__ == "__main__":
    main()
