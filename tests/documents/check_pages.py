#!/usr/bin/env python3
"""Opens the sample catalogue pages in real readers.

    check_pages.py SAMPLE_PROGRAM [--keep DIR] [--screenshot PNG]

SAMPLE_PROGRAM writes the sample pages (sample_pages.cpp). Then:
  - tidy, the HTML checker, must report no error and no warning beyond those the pages' fixed
    layout causes (listed in LAYOUT_REMARKS);
  - headless Chromium loads each page with a small probe beside it and must find every picture
    and frame image loaded and decoded, and as many of them as the page has cells;
  - every src names a file beside the page, which Pillow (when it is installed) decodes;
  - with --screenshot, Chromium also takes a picture of the presets page.
Exits 77 (skipped) when chromium or tidy is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

# What tidy says about the layout itself: the frame tables share one id, the frame images have
# no alt text, the tables carry a height and no summary, the empty cells hold empty elements,
# and the alt text of a picture whose safe file name took a byte from 128 to 159 holds that
# byte's numeric reference.
LAYOUT_REMARKS = [
    r'<table> anchor "Table_01" already defined',
    r'<img> lacks "alt" attribute',
    r'<table> lacks "summary" attribute',
    r'<table> proprietary attribute "height"',
    r'trimming empty <(p|b|font)>',
    r'replacing invalid numeric character reference 1([2-4][0-9]|5[0-9])',
]

PROBE = """<script>
window.addEventListener("load", function () {
  var broken = [];
  for (var i = 0; i < document.images.length; ++i) {
    var image = document.images[i];
    if (!image.complete || image.naturalWidth === 0) broken.push(image.getAttribute("src"));
  }
  var result = document.createElement("pre");
  result.id = "probe";
  result.textContent = "images=" + document.images.length + " broken=" + JSON.stringify(broken);
  document.body.appendChild(result);
});
</script>
"""


def chromium(*args):
    profile = tempfile.mkdtemp(prefix="vx-chromium-")
    try:
        return subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--hide-scrollbars",
             "--no-first-run", "--user-data-dir=" + profile, *args],
            capture_output=True, timeout=120, check=False)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def check_tidy(page, failures):
    run = subprocess.run(["tidy", "-q", "-e", "-latin1", page], capture_output=True, check=False)
    for line in run.stderr.decode("latin-1").splitlines():
        remark = re.sub(r"^line \d+ column \d+ - ", "", line).strip()
        if not remark:
            continue
        if remark.startswith("Warning: ") and any(
                re.fullmatch(p, remark[len("Warning: "):]) for p in LAYOUT_REMARKS):
            continue
        failures.append(f"tidy, {os.path.basename(page)}: {remark}")
    if run.returncode > 1:
        failures.append(f"tidy, {os.path.basename(page)}: exit status {run.returncode}")


def check_files(page, failures):
    with open(page, "rb") as f:
        sources = re.findall(rb'src="([^"]*)"', f.read())
    try:
        from PIL import Image
    except ImportError:
        Image = None
    for source in sources:
        path = os.path.join(os.fsencode(os.path.dirname(page)),
                            urllib.parse.unquote_to_bytes(source))
        try:
            if Image is not None:
                with Image.open(path) as image:
                    image.load()
            elif not os.path.isfile(path):
                raise FileNotFoundError(path)
        except Exception as error:  # any failure to find or decode the file
            failures.append(f"{os.path.basename(page)}: {source!r}: {error}")


def check_browser(page, failures):
    with open(page, "rb") as f:
        text = f.read()
    cells = text.count(b'<table id="Table_01"')
    probe_page = os.path.join(os.path.dirname(page), "probe-" + os.path.basename(page))
    with open(probe_page, "wb") as f:
        f.write(text.replace(b"</body>", PROBE.encode() + b"</body>"))
    run = chromium("--allow-file-access-from-files", "--virtual-time-budget=10000",
                   "--dump-dom", "file://" + probe_page)
    os.remove(probe_page)
    found = re.search(r'<pre id="probe">images=(\d+) broken=(.*?)</pre>',
                      run.stdout.decode("utf-8", "replace"))
    name = os.path.basename(page)
    if not found:
        failures.append(f"chromium, {name}: no result ({run.stderr.decode()[-500:]})")
        return
    images, broken = int(found.group(1)), found.group(2)
    if images != 5 * cells or cells == 0:
        failures.append(f"chromium, {name}: {images} images for {cells} pictures")
    if broken != "[]":
        failures.append(f"chromium, {name}: broken images {broken}")
    print(f"{name}: {cells} pictures, {images} images, all loaded" if broken == "[]" else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sample")
    parser.add_argument("--keep")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    for tool in ("chromium", "tidy"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: skipped")
            return 77
    out = args.keep or tempfile.mkdtemp(prefix="vx-pages-")
    env = dict(os.environ, VELLASTRIX_NO_BROWSER="1")
    subprocess.run([args.sample, out], check=True, env=env)
    failures = []
    for page in ("presets.html", "dots.html"):
        path = os.path.join(out, "site", page)
        check_tidy(path, failures)
        check_files(path, failures)
        check_browser(path, failures)
    if args.screenshot:
        chromium("--screenshot=" + os.path.abspath(args.screenshot), "--window-size=1100,760",
                 "file://" + os.path.join(out, "site", "presets.html"))
    if not args.keep:
        shutil.rmtree(out, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
