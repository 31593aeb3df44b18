#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_vci: one selector byte (see vci_fuzz.cpp)
followed by the input; for the whole-file kinds the info text, a NUL byte
and the data file."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "vci")
os.makedirs(out, exist_ok=True)


def el(tag, value):
    return "<%s>\n%s\n</%s>\n" % (tag, value, tag)


def seed(name, selector, body):
    if isinstance(body, str):
        body = body.encode()
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([selector]) + body)


uncompressed = ("<vci_info>\n" + el("vci_type", "uncompressed") + el("vcd_count", "1") + el("video_format", "8") +
                el("video_width", "4") + el("video_height", "4") + el("frame_count", "3") +
                el("video_max_block_length", "3") + el("frame_rate", "25") +
                el("file_path", "/clips") + el("base_name", "clip") + "</vci_info>\n")
split = uncompressed.replace("</vci_info>", "<video_split_parameters>\n8 8 4 4 4 0\n</video_split_parameters>\n"
                             "</vci_info>")
old = el("vcd_count", "1") + "8 4 4 3 3\n25\n"
h264 = ("<vci_info>\n" + el("vci_type", "h264") + el("vcd_count", "1") + "<codec_specific>\n<h264_info>\n" +
        el("num_frames", "3") + "<frame_offsets>\n0\n100\n200\n</frame_offsets>\n</h264_info>\n</codec_specific>\n"
        "</vci_info>\n")
frames = bytes(range(256)) * 0 + bytes((i * 7) & 255 for i in range(4 * 4 * 4 * 3))

seed("info_new", 0, uncompressed)
seed("info_split", 0, split)
seed("info_old", 0, old)
seed("info_h264", 0, h264)
seed("h264_table", 1, "<h264_info>\n" + el("num_frames", "2") + "<frame_offsets>\n0\n9\n</frame_offsets>\n</h264_info>\n")
aci = (el("type", "uncompressed") + el("sample_rate", "48000") + el("channels", "2") + el("frame_count", "8") +
       el("bytes_per_frame", "4") + el("is_float", "1"))
seed("aci", 2, aci.encode() + b"\0" + b"".join(struct.pack("<f", i * 0.1) for i in range(16)))
seed("vci_file", 3, uncompressed.encode() + b"\0" + frames)
seed("vci_old_file", 3, old.encode() + b"\0" + frames)


def h264_record_seed():
    """One frame record (selector 4) of a 32 x 32 picture made by ffmpeg, with
    the parameter sets in the codec-specific block and a 4 x 2 alpha plane;
    skipped when ffmpeg is not installed."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "s.h264")
        try:
            subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=32x32:rate=25", "-frames:v", "1", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", "-f", "h264", path], check=True)
        except (OSError, subprocess.CalledProcessError):
            return
        data = open(path, "rb").read()
    nals = [n.lstrip(b"\0") for n in data.split(b"\0\0\1")[1:]]
    nals = [n.rstrip(b"\0") for n in nals]
    sets = b"".join(b"\0\0\0\1" + n for n in nals if n and n[0] & 0x1f in (7, 8))
    slices = [b"\0\0\0\1" + n for n in nals if n and n[0] & 0x1f in (1, 5)]
    offsets, body = [], b""
    for s in slices:
        offsets.append(len(body))
        body += s
    block = (b"AVPS" + struct.pack("<I", len(sets)) + sets).ljust(4096, b"\0")
    head = struct.pack("<6i", 2, 2, 0, 0, 0, 0) + struct.pack("<2I", len(body), len(offsets)) + \
        struct.pack("<2i", 1, 1) + b"\0" * 120
    record = head + block + body + b"".join(struct.pack("<I", o) for o in offsets)
    seed("h264_record", 4, record + struct.pack("<2i", 4, 2) + bytes(range(8)))


h264_record_seed()
