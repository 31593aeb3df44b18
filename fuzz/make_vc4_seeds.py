#!/usr/bin/env python3
"""Writes the seeds of fuzz_vc4 into fuzz/corpus/vc4: a 4-byte file length,
then what follows the magic of a .vc4 file (data offset, header, no frames)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "vc4")
os.makedirs(out, exist_ok=True)

BITS = {9: 24, 3: 16, 16: 16, 8: 32, 2: 12}


def seed(name, fmt, block, levels, frames, offset=4096, region=(16, 16, 216, 216)):
    bpp = BITS[fmt]
    lw = [l[0] for l in levels] + [0] * (8 - len(levels))
    lh = [l[1] for l in levels] + [0] * (8 - len(levels))
    pw = [-(-w // block) * block if w else 0 for w in lw]
    ph = [-(-h // block) * block if h else 0 for h in lh]
    frame_size = sum(pw[i] * ph[i] * bpp // 8 for i in range(len(levels)))
    head = struct.pack("<III", 1, block, len(levels))
    head += struct.pack("<8I", *lw) + struct.pack("<8I", *lh) + struct.pack("<8I", *pw) + struct.pack("<8I", *ph)
    head += struct.pack("<IIIQIIQ", fmt, bpp, 0, frame_size, 25000, 0, frames)
    assert len(head) == 176
    length = offset + frames * frame_size
    body = struct.pack("<I", length) + struct.pack("<I", offset) + head + bytes(region)
    with open(os.path.join(out, name), "wb") as f:
        f.write(body)


seed("rgb_two_levels", 9, 128, [(512, 256), (256, 128)], 3)
seed("uyvy_region", 3, 128, [(384, 256)], 2, region=(66, 66, 116, 116))
seed("ya16_odd_offset", 16, 130, [(260, 260)], 1, offset=1000)
seed("bgra_four_levels", 8, 256, [(1024, 512), (512, 256), (256, 256), (256, 256)], 2)
seed("yv12", 2, 128, [(256, 256)], 5, region=(0, 0, 255, 255))
