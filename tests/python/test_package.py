"""The package as cmake --install lays it out: Debian's python3 imports it from the prefix, and
it runs the filter module installed beside it, not the build tree's."""

import os
import subprocess
import sys

import pytest

BUILD = os.environ.get("VX_BUILD_DIR")


@pytest.mark.skipif(BUILD is None, reason="needs the build tree (VX_BUILD_DIR)")
def test_the_installed_package_uses_the_installed_filter_module(tmp_path):
    prefix = tmp_path / "prefix"
    # cmake is no program of ours: the sanitizer runtimes the tests may be run with stay out of it.
    plain = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                   env=plain, timeout=300)
    packages = prefix / "lib" / f"python3.{sys.version_info.minor}" / "dist-packages"
    script = ("import vellastrix, vellastrix.dask; print(vellastrix._vellastrix.module_path); "
              "print(vellastrix.render(16, 8, settings={'random seed': 3}).shape)")
    env = dict(os.environ, PYTHONPATH=str(packages))
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    module, shape = done.stdout.split("\n")[:2]
    assert os.path.realpath(module) == os.path.realpath(prefix / "lib" / "vellastrix" / "libvellastrix_filter.so")
    assert shape == "(8, 16, 3)"


def test_help_of_the_package_tells_what_it_offers():
    import pydoc

    import vellastrix
    text = pydoc.render_doc(vellastrix, renderer=pydoc.plaintext)
    for name in vellastrix.__all__:
        assert name in text
