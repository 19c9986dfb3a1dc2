#!/usr/bin/python3
"""Makes every picture of the dialogs as PNG files in this folder (or in --out DIR).

    /usr/bin/python3 resources/make_pictures.py           # rewrite the committed pictures
    /usr/bin/python3 resources/make_pictures.py --check   # make them in a temporary folder and
                                                          # compare byte for byte

Needs Debian's python3-pil and the Liberation fonts of fonts-liberation2. Every file is named
NAME_NUMBER.png, NUMBER being the resource number the dialogs look it up by.
"""

import argparse
import filecmp
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    from pictures import catalogue  # noqa: E402
except ImportError as error:  # no PIL: the check cannot run here
    print(f"cannot make the pictures: {error} (install python3-pil)", file=sys.stderr)
    sys.exit(77)


def write_all(folder):
    names = []
    for name, make in catalogue.pictures():
        path = os.path.join(folder, name)
        catalogue.save(make(), path)
        names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", help="folder to write into (default: this script's folder)")
    parser.add_argument("--check", action="store_true",
                        help="re-make the pictures elsewhere and compare them with this folder's")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    if not catalogue.fonts_present():
        print(f"cannot make the pictures: no fonts in {catalogue.FONT_DIR} (install "
              "fonts-liberation2)", file=sys.stderr)
        return 77
    if not args.check:
        folder = args.out or here
        os.makedirs(folder, exist_ok=True)
        for name in write_all(folder):
            print(os.path.join(folder, name))
        return 0
    with tempfile.TemporaryDirectory() as tmp:
        names = write_all(tmp)
        made = set(names)
        committed = {n for n in os.listdir(here) if n.endswith(".png")}
        problems = []
        problems += [f"{n}: made by the script but not in {here}" for n in sorted(made - committed)]
        problems += [f"{n}: in {here} but no longer made" for n in sorted(committed - made)]
        problems += [f"{n}: differs from what the script makes" for n in sorted(made & committed)
                     if not filecmp.cmp(os.path.join(tmp, n), os.path.join(here, n), shallow=False)]
        for p in problems:
            print(p, file=sys.stderr)
        if problems:
            print("run resources/make_pictures.py and commit the pictures", file=sys.stderr)
            return 1
        print(f"{len(names)} pictures match")
        return 0


if __name__ == "__main__":
    sys.exit(main())
