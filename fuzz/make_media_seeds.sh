#!/usr/bin/env bash
# Regenerates the seed inputs of fuzz_media with FFmpeg: small QuickTime and
# MP4 files for the box walk, and single QuickTime Animation samples (24 and
# 32 bits, a key frame and a partial update). Each seed is four control bytes
# (see media_fuzz.cpp) and the data.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/corpus/media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

put() { # name control-bytes-hex file
    { printf "$(echo "$2" | sed 's/../\\x&/g')"; cat "$3"; } > "$out/$1"
}

src="testsrc2=s=16x12:r=25"
ffmpeg -v error -y -f lavfi -i "$src" -frames:v 2 -c:v qtrle -pix_fmt rgb24 "$work/a.mov"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=16x32:r=25" -frames:v 1 -c:v cfhd "$work/c.mov"
ffmpeg -v error -y -f lavfi -i "$src" -frames:v 2 -c:v libx264 "$work/h.mp4"
put box_qtrle 00000000 "$work/a.mov"
put box_cfhd 00000000 "$work/c.mov"
put box_h264 00000000 "$work/h.mp4"
# The stsd box of the Animation movie, from its header on.
python3 - "$work/a.mov" "$work/stsd" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
i = data.find(b'stsd') - 4
open(sys.argv[2], 'wb').write(data[i:i + 120])
PY
put stsd_qtrle 01000000 "$work/stsd"
for depth in rgb24:00 argb:01; do
    fmt=${depth%%:*}
    ffmpeg -v error -y -f lavfi -i "$src" -frames:v 2 -c:v qtrle -pix_fmt "$fmt" -g 1 -f rawvideo "$work/k"
    ffmpeg -v error -y -f lavfi -i "$src" -frames:v 2 -c:v qtrle -pix_fmt "$fmt" -g 2 -f rawvideo "$work/p"
    put "anim_${fmt}_keys" "020f0b${depth##*:}" "$work/k"
    put "anim_${fmt}_update" "020f0b${depth##*:}" "$work/p"
done
