#!/usr/bin/python3
"""What psd-tools reads from a PSD document, for the export's tests.

Usage: read_psd.py DOCUMENT LAYER_SAMPLES [COMPOSITE_PNG]

Prints one line of JSON: the document's size, depth and channel count, the range of the alpha
of psd-tools' composite (255 throughout when it is opaque) and, for every layer, its name,
position and size. Writes the first layer's pixels to LAYER_SAMPLES as interleaved
red, green, blue, alpha samples, big-endian, in the document's sample encoding (bytes, 16-bit
words of 0 to 65535, or 32-bit floats), and psd-tools' own composite to COMPOSITE_PNG.
"""
import json
import sys

import numpy as np
from psd_tools import PSDImage


def main():
    psd = PSDImage.open(sys.argv[1])
    layers = list(psd)
    composite = np.asarray(psd.composite())  # from the merged image data, as viewers show it
    alpha = composite[:, :, 3] if composite.shape[2] > 3 else np.full(composite.shape[:2], 255)
    print(json.dumps({
        "width": psd.width, "height": psd.height, "depth": psd.depth,
        "channels": psd.channels,
        "composite_alpha": [int(alpha.min()), int(alpha.max())],
        "layers": [{"name": l.name, "left": l.left, "top": l.top, "width": l.width,
                    "height": l.height, "visible": l.visible} for l in layers],
    }, sort_keys=True))
    if layers:
        pixels = layers[0].numpy()  # height x width x (red, green, blue, alpha), 0 to 1
        if psd.depth == 8:
            samples = np.rint(pixels * 255).astype('>u1')
        elif psd.depth == 16:
            samples = np.rint(pixels * 65535).astype('>u2')
        else:
            samples = pixels.astype('>f4')
        with open(sys.argv[2], 'wb') as out:
            out.write(samples.tobytes())
    if len(sys.argv) > 3:
        psd.composite().save(sys.argv[3])


if __name__ == '__main__':
    main()
