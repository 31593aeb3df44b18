#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent and quiet: when everything is present it only runs dpkg-query.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache mold pkg-config git python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # model import (FBX), and the reference of the mesh load benchmark and of
  # the OBJ reader's tests
  libassimp-dev python3-pyassimp
  # the independent ray-triangle computations of the picking tests
  python3-numpy
  # DXF drawings written by an independent writer for the DXF import tests
  python3-ezdxf
  # offline check of the GLSL program texts
  glslang-tools
  # virtual display and software GL for tests and `make run`
  xvfb xauth libgl1-mesa-dri libegl-mesa0 mesa-utils
  # window placement and screen captures of the server process in tests
  x11-utils x11-apps
  # GL, windows and input
  libsdl2-dev libglew-dev libegl-dev libgl-dev libglu1-mesa-dev
  # compression, pictures, fonts
  zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libopenexr-dev libimath-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  # JSON, HTTP
  nlohmann-json3-dev libcurl4-openssl-dev
  # Markdown parsing of the document viewer
  libmd4c-dev
  # arithmetic input of editable labels
  libmuparser-dev
  # media (decoding, encoding, cross-checks in tests)
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # bundle adjustment (Ceres with Eigen; Eigen is also the oracle of the
  # scene's transform tests) and the independent L-BFGS of its tests
  libceres-dev libeigen3-dev liblbfgs-dev
  # OpenCV's pose and homography solvers, the oracle of the calibration tests
  libopencv-calib3d-dev
  # libltc's encoder writes the time-code audio the LTC decoder tests decode
  libltc-dev
  # network namespaces for multicast tests
  iproute2 util-linux
)

# `deps.sh fuzz`: the libFuzzer build of `make fuzz` (clang and its runtimes).
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps.sh: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
