#!/usr/bin/env bash
# Regenerates the seed inputs of fuzz_pictures with independent tools (Python's
# standard library for PNG, FFmpeg for JPEG, TIFF and EXR). Each seed is one
# selector byte (which reader gets the input, see picture_fuzz.cpp) followed by
# the file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

seed() { # selector file name
    { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$out/$3"
}

png=$here/../tests/picture/make_png.py
python3 "$png" "$work/rgba.png" 3 2 8 6 "$(printf '%02x' $(seq 0 23))"
python3 "$png" "$work/palette.png" 4 2 2 3 1b1be4e4 --plte 000000ff000000ff000000ff --trns ff00ff --gama 45455
python3 "$png" "$work/grey16.png" 2 2 16 0 0000ffff12345678
python3 "$png" "$work/grey_alpha.png" 2 1 8 4 10ff2000
seed 0 "$work/rgba.png" png_rgba
seed 0 "$work/palette.png" png_palette
seed 1 "$work/grey16.png" png_rgb_grey16
seed 1 "$work/grey_alpha.png" png_rgb_grey_alpha
seed 6 "$work/palette.png" png_info_palette

python3 - "$work/in.ppm" <<'PY'
import sys
w, h = 8, 8
data = bytes((x * 32) % 256 if c == 0 else (y * 32) % 256 if c == 1 else 128 for y in range(h) for x in range(w) for c in range(3))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + data)
PY
ff() { ffmpeg -v error -nostdin -y -i "$work/in.ppm" "$@"; }
ff -q:v 5 "$work/a.jpg"
ff -q:v 5 -pix_fmt yuvj444p "$work/b.jpg"
seed 2 "$work/a.jpg" jpeg_file_420
seed 2 "$work/b.jpg" jpeg_file_444
seed 3 "$work/a.jpg" jpeg_memory_420
ff -compression_algo raw "$work/raw.tif"
ff -compression_algo lzw "$work/lzw.tif"
ff -compression_algo deflate "$work/deflate.tif"
ff -compression_algo packbits -pix_fmt rgba "$work/packbits.tif"
for t in raw lzw deflate packbits; do seed 4 "$work/$t.tif" "tiff_$t"; done
ff -pix_fmt gbrpf32le -format half -compression none "$work/none.exr"
ff -pix_fmt gbrapf32le -format half -compression zip16 "$work/zip.exr"
ff -pix_fmt gbrpf32le -format float -compression rle "$work/rle.exr"
for t in none zip rle; do seed 5 "$work/$t.exr" "exr_$t"; done
ff -pix_fmt bgra -rle 0 "$work/raw32.tga"
ff -pix_fmt bgr24 -rle 1 "$work/rle24.tga"
ff -pix_fmt rgb555le -rle 1 "$work/rle16.tga"
mkdir -p "$here/corpus/pictures_tga"
for t in raw32 rle24 rle16; do out=$here/corpus/pictures_tga seed 7 "$work/$t.tga" "tga_$t"; done
