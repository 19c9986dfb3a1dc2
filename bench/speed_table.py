#!/usr/bin/env python3
"""Makes the README's speed table from a build with benchmarks.

    bench/speed_table.py [BUILD_DIR] [--repeat N]

Times the whole host program on a 3840 x 2160 canvas at factory settings, written as TIFF,
at several thread counts, and written in every output format on one thread and on all (the
formats taken in turn within each repeat, so that they share the machine's moments alike), and
its start-up (--version); the render alone at the same size and thread counts (bench
vx_driver_bench, the module driven by the host program's filter host, without start-up and
file output), from which the speed-up and the efficiency come; the dialog's 500 x 406 preview
render (bench vx_preview_bench);
the cost per pixel of each pass on one thread (render_bench, vx_driver_bench); and, when the
gmic program is installed, G'MIC's turbulence texture of the same size. Every figure is the
minimum over the repeats, since other work on the machine only ever adds time. Prints the
table as Markdown.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SEED = "random seed=67676767"  # the factory seed, given so that the run does not repeat a cached one


def min_wall(command, repeat, env=None):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


# The output formats of the per-format rows: title and file name; the others are compared
# with the first, TIFF.
FORMATS = (("TIFF (deflate)", "out.tif"), ("PNG", "out.png"), ("OpenEXR (zip)", "out.exr"),
           ("WebP (quality 90)", "out.webp"), ("JPEG (quality 95)", "out.jpg"))


def min_walls_in_turn(commands, repeat, env):
    """The minimum wall time of each command, the commands run in turn within each repeat."""
    best = [None] * len(commands)
    for _ in range(repeat):
        for i, command in enumerate(commands):
            elapsed = min_wall(command, 1, env)
            best[i] = elapsed if best[i] is None else min(best[i], elapsed)
    return best


def benchmark(binary, pattern, repeat):
    """Real time per iteration (ns) and per item (ns) of each benchmark, minimum over repeats."""
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={repeat}",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        per_iteration = b["real_time"] * scale
        per_item = 1e9 / b["items_per_second"] if "items_per_second" in b else None
        name = b["run_name"]
        old = results.get(name)
        if old is None or per_iteration < old[0]:
            results[name] = (per_iteration, per_item, b.get("label", ""))
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    program = os.path.join(args.build, "apps/vellastrix/vellastrix")
    render_bench = os.path.join(args.build, "bench/render/render_bench")
    preview_bench = os.path.join(args.build, "bench/driver/vx_preview_bench")
    driver_bench = os.path.join(args.build, "bench/driver/vx_driver_bench")
    sky_bench = os.path.join(args.build, "bench/render/sky_bench")
    processors = os.cpu_count() or 1
    counts = sorted({c for c in (1, 2, 4, 8, processors) if c <= processors})

    work = tempfile.mkdtemp(prefix="vx-speed-")
    env = dict(os.environ, VELLASTRIX_STATE_DIR=work)
    output = os.path.join(work, "out.tif")
    walls, plain = {}, {}
    for n in counts:
        run = [program, "apply", "--canvas", "3840x2160", output, "--set", SEED, "--quiet", "--threads", str(n)]
        walls[n] = min_wall(run, args.repeat, env)
        plain[n] = min_wall(run + ["--compression", "none"], args.repeat, env)
    formats = {}
    for n in sorted({1, processors}):
        runs = [[program, "apply", "--canvas", "3840x2160", os.path.join(work, name), "--set", SEED, "--quiet",
                 "--threads", str(n)] for _, name in FORMATS]
        formats[n] = min_walls_in_turn(runs, args.repeat, env)
    startup = min_wall([program, "--version"], 4 * args.repeat, env)
    previews = {}
    for n in counts:
        env_n = dict(env, VELLASTRIX_THREADS=str(n))
        out = subprocess.run([preview_bench, "--benchmark_filter=BM_PreviewRender/1",
                              f"--benchmark_repetitions={args.repeat}", "--benchmark_format=json"],
                             check=True, capture_output=True, text=True, env=env_n).stdout
        times = [b["real_time"] for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
        previews[n] = min(times)
    passes = benchmark(render_bench, "BM_StarPass|BM_NebulaPass", args.repeat)
    driver = benchmark(driver_bench, "BM_DriverClearedTiles/1/", args.repeat)
    scaling = benchmark(driver_bench, "BM_FinalRenderFactory/", args.repeat)
    sky_points = benchmark(sky_bench, "BM_SkyPoint", args.repeat)
    sky_projections = benchmark(sky_bench, "BM_SkyProjection", args.repeat)
    renders = {n: scaling[f"BM_FinalRenderFactory/{n}/real_time"][0] / 1e9 for n in counts}
    gmic = None
    if shutil.which("gmic"):
        gmic = min_wall(["gmic", "-v", "-1", "3840,2160,1,1", "turbulence"], args.repeat)
    shutil.rmtree(work, ignore_errors=True)

    target = next(iter(passes.values()))[2] if passes else ""
    print(f"Minimum of {args.repeat} runs each, {processors} processors, vector bodies on {target}.\n")
    print("| threads | 3840 x 2160 to TIFF (deflate), whole program | the same, uncompressed TIFF | "
          "render alone | speed-up (render) | efficiency (render) | 500 x 406 preview |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for n in counts:
        speedup = renders[1] / renders[n]
        print(f"| {n} | {walls[n]:.3f} s | {plain[n]:.3f} s | {renders[n]:.3f} s | {speedup:.2f} x | "
              f"{100 * speedup / n:.0f} % | {previews[n]:.1f} ms |")
    print()
    print(f"| output (3840 x 2160, factory settings, whole program) | 1 thread | {processors} threads | "
          f"against TIFF at {processors} |")
    print("|---|---:|---:|---:|")
    for i, (title, _) in enumerate(FORMATS):
        one, all_ = formats[1][i], formats[processors][i]
        print(f"| {title} | {one:.3f} s | {all_:.3f} s | {all_ / formats[processors][0]:.2f} x |")
    print()
    print(f"Start-up of the program (`vellastrix --version`, which loads the filter module but not the "
          f"image library): {1000 * startup:.0f} ms.")
    print()
    print("| pass (one thread, factory settings) | ns per pixel |")
    print("|---|---:|")
    for name, label in (("BM_StarPass", "stars (with the border of each tile)"),
                        ("BM_NebulaPass", "nebulae")):
        if name in passes:
            print(f"| {label} | {passes[name][1]:.1f} |")
    for per_iteration, _, _ in driver.values():
        print(f"| driver: tiles only cleared, then assembled, requested and copied to the host | "
              f"{per_iteration / (3840 * 2160):.1f} |")
    print()
    print("| the sky (factory settings) | time |")
    print("|---|---:|")
    for name, label in (("BM_SkyPoint", "one direction, one-point reference, one thread"),
                        ("BM_SkyPoints/0", "one direction, vector bodies, one thread"),
                        ("BM_SkyPoints/1", "one direction, stars alone, vector bodies, one thread")):
        if name in sky_points:
            print(f"| {label} | {sky_points[name][1]:.0f} ns |")
    for name, values in sky_projections.items():
        print(f"| {values[2]}, {processors} threads, 8-bit | {values[0] / 1e9:.2f} s |")
    print()
    if gmic is not None:
        print(f"G'MIC 2.9 `turbulence` (default parameters) on 3840 x 2160, one channel, no output file: {gmic:.2f} s.")
    else:
        print("G'MIC is not installed here (apt-get install gmic); no comparison.")


if __name__ == "__main__":
    sys.exit(main())
