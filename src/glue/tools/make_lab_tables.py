#!/usr/bin/env python3
"""Writes the two lightness-opponent lookup tables of the glue modes (lab_tables.cpp).

The encoding is a smooth lightness-opponent model:

  linear  = x^g * exp(c (x - 1) + d (x - 1)^2)             per channel, x in 0..1
  X, Y, Z = M . linear      (M's rows each sum to 1, so white is X = Y = Z = 1)
  A, B    = 500 (f(X) - f(Y)),  200 (f(Y) - f(Z))          f: cube root with a linear toe
  L       = 2.55 (116 f(Y) - 16)
  a, b    = 128 + K . (A, B)                               K: a 2 x 2 opponent mix

Greys have X = Y = Z and so land on (L, 128, 128). The parameters were fitted so that the
anchor entries below come out exactly, starting from a plain cube-root encoding of a gamma 1.8
colour space (the grey anchors point there) with K the identity; `--fit` runs the same
refinement from the stored values and prints the result. The script checks every anchor and
the neutral grey axis before it writes anything. The inverse table runs the model backwards from each lightness-opponent
grid point; colours outside the cube are clipped per channel in linear light.

Standard library only:  python3 make_lab_tables.py [--fit] [--output PATH]
"""

import argparse
import math
import os
import random
import sys

# Rows of the forward table: grid index (red, green, blue) -> (L, a + 128, b + 128).
FORWARD_ANCHORS = [
    ((0, 0, 0), (0, 128, 128)),
    ((15, 15, 15), (255, 128, 128)),
    ((4, 4, 4), (93, 128, 128)),
    ((8, 8, 8), (163, 128, 128)),
    ((15, 0, 0), (144, 208, 208)),
    ((0, 15, 0), (214, 51, 207)),
    ((0, 0, 15), (104, 158, 33)),
    ((15, 15, 0), (243, 119, 222)),
]
# Rows of the inverse table: grid index (L, a, b) -> (red, green, blue).
INVERSE_ANCHORS = [
    ((15, 15, 15), (255, 7, 7)),
    ((8, 8, 8), (125, 104, 95)),
    ((0, 0, 0), (0, 0, 181)),
]

# Y of red and green, X of red and green, Z of red and green (blue takes the rest of each
# row), transfer g, c, d, and the opponent mix K = [[k0, k1], [k2, k3]].
PARAMETERS = [
    0.24485163157831508, 0.636751226366548,
    0.47657264541036876, 0.35881705948697784,
    0.011117986366101786, 0.10883405876061286,
    1.7483069089432366, -0.041376501525312234, -0.20379980730588176,
    1.0264209470996064, -0.00314959996627683, -0.01873713802685227, 1.0117816524045251,
]

GRID = 16
TOE = 6.0 / 29.0


def cube_root(t):
    return t ** (1.0 / 3.0) if t > TOE ** 3 else t / (3.0 * TOE * TOE) + 4.0 / 29.0


def cube(v):
    return v ** 3 if v > TOE else 3.0 * TOE * TOE * (v - 4.0 / 29.0)


def transfer(p, x):
    if x <= 0.0:
        return 0.0
    return (x ** p[6]) * math.exp(p[7] * (x - 1.0) + p[8] * (x - 1.0) ** 2)


def transfer_inverse(p, v):
    lo, hi = 0.0, 1.0
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        if transfer(p, mid) < v:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def matrix(p):
    yr, yg, xr, xg, zr, zg = p[:6]
    return [[xr, xg, 1.0 - xr - xg], [yr, yg, 1.0 - yr - yg], [zr, zg, 1.0 - zr - zg]]


def determinant(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def inverse(m):
    det = determinant(m)
    out = [[0.0] * 3 for _ in range(3)]
    for r in range(3):
        for c in range(3):
            minor = [[m[i][j] for j in range(3) if j != r] for i in range(3) if i != c]
            cof = minor[0][0] * minor[1][1] - minor[0][1] * minor[1][0]
            out[r][c] = (-1) ** (r + c) * cof / det
    return out


def forward(p, rgb):
    """rgb in 0..1 -> (L, a + 128, b + 128) unrounded."""
    m = matrix(p)
    lin = [transfer(p, x) for x in rgb]
    x, y, z = [sum(m[r][c] * lin[c] for c in range(3)) for r in range(3)]
    fx, fy, fz = cube_root(x), cube_root(y), cube_root(z)
    a, b = 500.0 * (fx - fy), 200.0 * (fy - fz)
    return (2.55 * (116.0 * fy - 16.0), 128.0 + p[9] * a + p[10] * b, 128.0 + p[11] * a + p[12] * b)


def backward(p, lab, m_inv):
    """(L, a + 128, b + 128) -> rgb in 0..1, clipped per channel in linear light."""
    fy = (lab[0] / 2.55 + 16.0) / 116.0
    a, b = lab[1] - 128.0, lab[2] - 128.0
    det = p[9] * p[12] - p[10] * p[11]
    big_a = (p[12] * a - p[10] * b) / det
    big_b = (-p[11] * a + p[9] * b) / det
    xyz = [cube(fy + big_a / 500.0), cube(fy), cube(fy - big_b / 200.0)]
    lin = [sum(m_inv[r][c] * xyz[c] for c in range(3)) for r in range(3)]
    return [transfer_inverse(p, min(1.0, max(0.0, v))) for v in lin]


def to_byte(v):
    return min(255, max(0, int(math.floor(v + 0.5))))


def forward_entry(p, i, j, k):
    return tuple(to_byte(v) for v in forward(p, (17 * i / 255.0, 17 * j / 255.0, 17 * k / 255.0)))


def inverse_entry(p, m_inv, i, j, k):
    return tuple(to_byte(255.0 * v) for v in backward(p, (17.0 * i, 17.0 * j, 17.0 * k), m_inv))


def anchor_error(p, tolerance=0.45):
    """Sum of squared misses beyond the tolerance over every anchor value."""
    try:
        total = 0.0
        for g, want in FORWARD_ANCHORS:
            got = forward(p, [17 * c / 255.0 for c in g])
            total += sum(max(0.0, abs(u - v) - tolerance) ** 2 for u, v in zip(got, want))
        m_inv = inverse(matrix(p))
        for g, want in INVERSE_ANCHORS:
            got = backward(p, [17.0 * c for c in g], m_inv)
            total += sum(max(0.0, abs(255.0 * u - v) - tolerance) ** 2 for u, v in zip(got, want))
        return total
    except (ValueError, ZeroDivisionError, OverflowError, TypeError):
        return float("inf")


def nelder_mead(fun, x0, scale, iterations):
    n = len(x0)
    pts = [list(x0)] + [[x0[j] + (scale[j] if j == i else 0.0) for j in range(n)] for i in range(n)]
    vals = [fun(x) for x in pts]
    for _ in range(iterations):
        order = sorted(range(n + 1), key=lambda i: vals[i])
        pts, vals = [pts[i] for i in order], [vals[i] for i in order]
        centre = [sum(pts[i][j] for i in range(n)) / n for j in range(n)]
        worst = pts[-1]
        reflected = [centre[j] + (centre[j] - worst[j]) for j in range(n)]
        fr = fun(reflected)
        if fr < vals[0]:
            expanded = [centre[j] + 2.0 * (centre[j] - worst[j]) for j in range(n)]
            fe = fun(expanded)
            pts[-1], vals[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < vals[-2]:
            pts[-1], vals[-1] = reflected, fr
        else:
            contracted = [centre[j] + 0.5 * (worst[j] - centre[j]) for j in range(n)]
            fc = fun(contracted)
            if fc < vals[-1]:
                pts[-1], vals[-1] = contracted, fc
            else:
                for i in range(1, n + 1):
                    pts[i] = [pts[0][j] + 0.5 * (pts[i][j] - pts[0][j]) for j in range(n)]
                    vals[i] = fun(pts[i])
    best = min(range(n + 1), key=lambda i: vals[i])
    return pts[best], vals[best]


def fit(start):
    """Random restarts of a simplex search around the best parameters so far."""
    rng = random.Random(1)
    scale = [0.005] * 6 + [0.03, 0.03, 0.03, 0.02, 0.02, 0.02, 0.02]
    best, best_value = list(start), anchor_error(start)
    for _ in range(20):
        if best_value == 0.0:
            break
        x = [v + rng.gauss(0.0, s) for v, s in zip(best, scale)]
        for _ in range(3):
            x, value = nelder_mead(anchor_error, x, scale, 800)
        if value < best_value:
            best, best_value = x, value
    return best, best_value


def build_tables(p):
    m_inv = inverse(matrix(p))
    fwd, inv = [], []
    for k in range(GRID):
        for j in range(GRID):
            for i in range(GRID):
                fwd.append(forward_entry(p, i, j, k))
                inv.append(inverse_entry(p, m_inv, i, j, k))
    return fwd, inv


def check_anchors(fwd, inv):
    ok = True
    for table, anchors, label in ((fwd, FORWARD_ANCHORS, "forward"), (inv, INVERSE_ANCHORS, "inverse")):
        for (i, j, k), want in anchors:
            got = table[i + GRID * j + GRID * GRID * k]
            if tuple(got) != tuple(want):
                print(f"{label} entry {(i, j, k)} is {got}, wanted {want}", file=sys.stderr)
                ok = False
    for i in range(GRID):
        if fwd[i * (1 + GRID + GRID * GRID)][1:] != (128, 128):
            print(f"grey {i} is not neutral", file=sys.stderr)
            ok = False
    return ok


def format_table(name, entries, comment):
    lines = [f"// {comment}", f"const uint8_t {name}[kLabEntries][3] = {{"]
    for k in range(GRID):
        lines.append(f"    // third component {k}")
        for j in range(GRID):
            row = entries[GRID * j + GRID * GRID * k:GRID * (j + 1) + GRID * GRID * k]
            lines.append("    " + " ".join("{%d, %d, %d}," % e for e in row))
    lines.append("};")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fit", action="store_true", help="refine the parameters and print them")
    parser.add_argument("--output", default=os.path.join(os.path.dirname(__file__), "..", "lab_tables.cpp"))
    args = parser.parse_args()

    params = PARAMETERS
    if args.fit:
        params, value = fit(PARAMETERS)
        print(f"anchor error {value}")
        print("PARAMETERS = [" + ", ".join(repr(v) for v in params) + "]")

    fwd, inv = build_tables(params)
    if not check_anchors(fwd, inv):
        return 1
    text = "\n".join([
        "// Generated by src/glue/tools/make_lab_tables.py; edit the script, not this file.",
        '#include "glue/lab_tables.h"',
        "",
        "namespace vx {",
        "",
        format_table("labForward", fwd, "(17 i, 17 j, 17 k) red, green, blue -> lightness, opponents + 128"),
        "",
        format_table("labInverse", inv, "(17 i, 17 j, 17 k) lightness, opponents + 128 -> red, green, blue"),
        "",
        "}  // namespace vx",
        "",
    ])
    with open(args.output, "w", encoding="ascii") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
