#!/usr/bin/env bash
# Regenerates the seed inputs of fuzz_prores with FFmpeg's prores_ks encoder:
# small frames of every profile, progressive and interlaced, with and without
# alpha. Each seed is eight control bytes (see prores_fuzz.cpp) and the frame.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/prores
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

seed() { # name control-bytes-hex ffmpeg-options...
    local name=$1 control=$2
    shift 2
    ffmpeg -v error -y -f lavfi -i "testsrc2=s=48x40:r=25" -frames:v 1 -c:v prores_ks "$@" -f rawvideo "$work/f"
    { printf "$(echo "$control" | sed 's/../\\x&/g')"; cat "$work/f"; } > "$out/$name"
}

seed proxy_422 0000000001010200 -profile:v 0 -pix_fmt yuv422p10le
seed hq_422_half 0002000001010203 -profile:v 3 -pix_fmt yuv422p10le
seed hq_422_tff 0001000001010207 -profile:v 3 -pix_fmt yuv422p10le -flags +ildct -top 1
seed lt_422_bff 0000000001010200 -profile:v 1 -pix_fmt yuv422p10le -flags +ildct -top 0
seed 4444_alpha 0400000001010200 -profile:v 4 -pix_fmt yuva444p10le -alpha_bits 16
seed 4444xq_alpha8 0002010001010209 -profile:v 5 -pix_fmt yuva444p10le -alpha_bits 8
# The YCbCrA and RGB writers: y416, r4fl (off 16-byte alignment), 8-bit
# ARGB and BGRA from 4:4:4 (BGRA with a row size not a multiple of 16), r408
# and y408 at reduced sizes, v408.
seed 4444_alpha_y416 0f00000001010200 -profile:v 4 -pix_fmt yuva444p10le -alpha_bits 16
seed hq_422_r4fl 0900000001010204 -profile:v 3 -pix_fmt yuv422p10le
seed 4444xq_alpha8_argb 0100000001010200 -profile:v 5 -pix_fmt yuva444p10le -alpha_bits 8
seed 4444_bgra 0200000001010300 -profile:v 4 -pix_fmt yuv444p10le
seed hq_422_half_r408 0801000001010200 -profile:v 3 -pix_fmt yuv422p10le
seed 4444_alpha_y408_quarter 0e02000001010200 -profile:v 4 -pix_fmt yuva444p10le -alpha_bits 16
seed lt_422_v408 0c00000001010200 -profile:v 1 -pix_fmt yuv422p10le
