#!/usr/bin/env python3
"""Megapixels a second through the Python package, beside the host program.

    /usr/bin/python3 bench/python/package_bench.py [BUILD] [--repeat N] [--workers N...]

Renders the factory settings at 3840 x 2160: with vellastrix.render at 1 and 15 threads; with
vellastrix.dask over a distributed.LocalCluster of worker processes (8192 x 4096 in 1024 x 1024
chunks into Zarr, the cluster started beforehand); and with the host program (`vellastrix apply
--canvas`, written as uncompressed TIFF, start-up included) at the same thread counts. Every
figure is the best of the repeats. Prints the README's table as Markdown.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

SEED = {"random seed": 67676767}  # the factory seed


def best(repeat, run):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--workers", type=int, nargs="*", default=[3, 5, 15])
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import vellastrix
    import vellastrix.dask

    width, height = 3840, 2160
    megapixels = width * height / 1e6
    program = os.path.join(args.build, "apps", "vellastrix", "vellastrix")
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        os.environ["VELLASTRIX_STATE_DIR"] = folder
        for threads in (1, 15):
            package = best(args.repeat, lambda: vellastrix.render(width, height, settings=SEED, threads=threads))
            output = os.path.join(folder, "out.tif")
            command = [program, "apply", "--canvas", f"{width}x{height}", output, "--set",
                       "random seed=67676767", "--compression", "none", "--threads", str(threads), "--quiet"]
            whole = best(args.repeat, lambda: subprocess.run(command, check=True))
            rows.append((f"{width} x {height}, {threads} thread{'s' if threads > 1 else ''}",
                         megapixels / package, package, megapixels / whole, whole))

        import distributed
        big_width, big_height = 8192, 4096
        for workers in args.workers:
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          dashboard_address=None) as cluster, distributed.Client(cluster):
                threads = max(1, 15 // workers)
                store = os.path.join(folder, "sky.zarr")

                def run():
                    sky = vellastrix.dask.render_array(big_width, big_height, chunks=1024, settings=SEED,
                                                       threads=threads)
                    sky.to_zarr(store, overwrite=True)
                cluster_time = best(args.repeat, run)
            rows.append((f"{big_width} x {big_height} into Zarr, {workers} workers x {threads} thread{'s' if threads > 1 else ''}",
                         big_width * big_height / 1e6 / cluster_time, cluster_time, None, None))

    print("| render | package | | host program | |")
    print("|---|---:|---:|---:|---:|")
    for name, package_rate, package_time, program_rate, program_time in rows:
        program = f"{program_rate:.1f} MP/s | {program_time:.3f} s" if program_rate else "| "
        print(f"| {name} | {package_rate:.1f} MP/s | {package_time:.3f} s | {program} |")


if __name__ == "__main__":
    main()
