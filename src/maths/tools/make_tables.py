#!/usr/bin/env python3
"""Prints the tables of the mathematics functions (src/maths), computed to 120 digits with the
standard library's decimal module and rounded once to the nearest double:

  kExp2Table      the encodings of 2^(i/32), i = 0..31, less i << 47 (fused.cpp)
  kTwoOverPiBits  32-bit windows of the bits of 2/pi, 8 bits apart (trig.cpp)

Standard library only:  python3 make_tables.py
"""

import struct
from decimal import Decimal, getcontext

getcontext().prec = 120


def arctan_inverse(n):
    """atan(1/n) by its series."""
    x = Decimal(1) / n
    term, total, k = x, x, 1
    while abs(term) > Decimal(10) ** -118:
        term *= -x * x
        k += 2
        total += term / k
    return total


PI = 16 * arctan_inverse(5) - 4 * arctan_inverse(239)   # Machin's formula


def double_bits(value):
    return struct.unpack("<Q", struct.pack("<d", float(value)))[0]   # float() rounds once


def exp2_table():
    ln2 = Decimal(2).ln()
    return [double_bits((Decimal(i) / 32 * ln2).exp()) - ((i << 52) // 32) for i in range(32)]


def two_over_pi_bits():
    bits = int(2 / PI * (Decimal(2) ** 256))
    return [(bits >> (256 - 8 * (i + 1))) & 0xFFFFFFFF for i in range(24)]


def rows(values, width, per_row):
    text = [", ".join(f"0x{v:0{width}x}" for v in values[i:i + per_row])
            for i in range(0, len(values), per_row)]
    return ",\n".join("    " + t for t in text)


if __name__ == "__main__":
    print("kExp2Table:\n" + rows(exp2_table(), 16, 4))
    print("kTwoOverPiBits:\n" + rows(two_over_pi_bits(), 8, 8))
