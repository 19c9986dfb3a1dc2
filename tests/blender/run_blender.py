"""Runs in_blender.py in Debian's blender with factory settings, once for each case: in the
background, or with --interface the case that needs Blender's window (on a display); the add-on
is installed from a zip into a scratch user folder as the Preferences' Install button installs
it. Exit 77 (skipped) when blender is missing."""

import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

INTERFACE = "--interface" in sys.argv
ADDON, PACKAGE_FOLDER = [a for a in sys.argv[1:] if a != "--interface"]
HERE = os.path.dirname(os.path.abspath(__file__))

blender = shutil.which("blender")
if blender is None:
    print("blender is not installed")
    sys.exit(77)

failed = False
with tempfile.TemporaryDirectory() as scratch:
    archive = os.path.join(scratch, "vellastrix_sky.zip")
    with zipfile.ZipFile(archive, "w") as z:
        for name in sorted(os.listdir(ADDON)):
            if name.endswith(".py"):
                z.write(os.path.join(ADDON, name), f"vellastrix_sky/{name}")
    for case in ("interface",) if INTERFACE else ("generate", "bad-preset"):
        folder = os.path.join(scratch, case)
        os.makedirs(os.path.join(folder, "tmp"))
        env = dict(os.environ, BLENDER_USER_SCRIPTS=os.path.join(folder, "scripts"),
                   BLENDER_USER_CONFIG=os.path.join(folder, "config"), TMPDIR=os.path.join(folder, "tmp"))
        background = [] if INTERFACE else ["-b"]
        run = subprocess.run([blender, *background, "--factory-startup", "--python-exit-code", "1",
                              "--python", os.path.join(HERE, "in_blender.py"), "--",
                              case, archive, PACKAGE_FOLDER, folder],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=240)
        lines = [line for line in run.stdout.splitlines() if not line.startswith("Fra:")]
        print(f"--- {case}: exit {run.returncode}", *lines, sep="\n")
        if run.returncode != 0 or f"{case}: passed" not in run.stdout:
            failed = True
sys.exit(1 if failed else 0)
