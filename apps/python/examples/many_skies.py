#!/usr/bin/env python3
"""Renders one sky per seed as a bag of tasks, each written as its own PNG (with Pillow).

    many_skies.py FOLDER [FIRST_SEED COUNT] [--size WxH]
"""

import argparse
import os

import dask.bag

import vellastrix


def render_one(seed, folder, width, height):
    from PIL import Image
    sky = vellastrix.render(width, height, settings={"random seed": seed, "density": 60}, threads=1)
    path = os.path.join(folder, f"sky-{seed}.png")
    Image.fromarray(sky).save(path)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("seeds", nargs="*", type=int, default=[1, 100])
    parser.add_argument("--size", default="1024x512")
    args = parser.parse_args()
    first, count = args.seeds
    width, height = map(int, args.size.split("x"))
    os.makedirs(args.folder, exist_ok=True)
    skies = dask.bag.from_sequence(range(first, first + count), npartitions=min(count, 32))
    for path in skies.map(render_one, args.folder, width, height).compute(scheduler="processes"):
        print(path)


if __name__ == "__main__":
    main()
