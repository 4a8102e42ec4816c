#!/usr/bin/python3
"""Makes the benchmark corpora that are not kept in the tree.

    make_corpora.py KODAK_DIR PNGSUITE_DIR OUT_DIR

OUT_DIR/kodak-adaptive  the Kodak photographs re-saved by Pillow with
                        optimize=True: adaptive filters, as most encoders write
OUT_DIR/kodak-grey      the same photographs as 8-bit grey, adaptive filters
OUT_DIR/pngsuite-small  the small non-interlaced 8-bit grey and RGB files of
                        PngSuite, as they are

Runs with Debian's Python and its python3-pil. Files already made are kept.
"""

import os
import shutil
import struct
import sys

from PIL import Image


def ihdr(path):
    with open(path, "rb") as f:
        head = f.read(33)
    if len(head) < 33 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", head[16:29])
    return width, height, depth, colour, interlace


def resave(source, target, mode):
    if os.path.exists(target):
        return
    image = Image.open(source)
    if mode:
        image = image.convert(mode)
    image.save(target + ".tmp", format="PNG", optimize=True)
    os.replace(target + ".tmp", target)


def main(kodak, pngsuite, out):
    adaptive = os.path.join(out, "kodak-adaptive")
    grey = os.path.join(out, "kodak-grey")
    small = os.path.join(out, "pngsuite-small")
    for folder in (adaptive, grey, small):
        os.makedirs(folder, exist_ok=True)
    for name in sorted(os.listdir(kodak)):
        if name.endswith(".png"):
            resave(os.path.join(kodak, name), os.path.join(adaptive, name), None)
            resave(os.path.join(kodak, name), os.path.join(grey, name), "L")
    for name in sorted(os.listdir(pngsuite)):
        path = os.path.join(pngsuite, name)
        # The x files are damaged on purpose; the rest read as images.
        if not name.endswith(".png") or name.startswith("x"):
            continue
        header = ihdr(path)
        if header and header[2] == 8 and header[3] in (0, 2) and header[4] == 0:
            shutil.copyfile(path, os.path.join(small, name))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
