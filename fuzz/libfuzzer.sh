#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer. The reader sources a target
# exercises and the target itself are compiled with clang (coverage, ASan,
# UBSan); the rest of the framework comes from the release build of libkesa,
# whose copies of those symbols the executable's own take the place of.
#   fuzz/libfuzzer.sh SECONDS [libFuzzer options...]   (from the repository root; `make fuzz`)
#   KESA_FUZZ_TARGET=kglui fuzz/libfuzzer.sh SECONDS   (`make fuzz FUZZ_TARGET=kglui`)
# Targets: xml (the tag-per-line XML readers), kglui (the toolkit's item,
# container, panel, UI state and event readers), curve (the curve XML and
# .crv readers).
set -euo pipefail
seconds=${1:-60}
target=${KESA_FUZZ_TARGET:-xml}
root=$(pwd)
out=build/fuzz
xml_sources=(kesa/xml_utils.cpp kesa/xml_stream.cpp kesa/string_utils.cpp)
case "$target" in
  xml)
    sources=(fuzz/xml_fuzz.cpp "${xml_sources[@]}")
    max_len=65536 ;;
  kglui)
    ui=kesa/gl/ui/kglui
    sources=(fuzz/kglui_fuzz.cpp "${xml_sources[@]}" $ui/xml_tokens.cpp $ui/item_xml.cpp
      $ui/container_xml.cpp $ui/control_xml.cpp $ui/ui_state.cpp $ui/workspace.cpp
      $ui/event_impl.cpp $ui/button.cpp $ui/label.cpp $ui/line_icon.cpp $ui/toggle.cpp $ui/color_picker.cpp)
    max_len=16384 ;;
  curve)
    sources=(fuzz/curve_fuzz.cpp "${xml_sources[@]}" kesa/xml_token_stream.cpp
      kesa/gl/splines/curve_interface_impl.cpp kesa/gl/splines/curve_file.cpp)
    max_len=8192 ;;
  *) echo "libfuzzer.sh: unknown target '$target' (xml, kglui, curve)" >&2; exit 2 ;;
esac
corpus=corpus_$target
mkdir -p "$out/$corpus"
cp -n fuzz/corpus/"$target"/* "$out/$corpus/" 2>/dev/null || true
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" \
  "${sources[@]}" \
  -L"$root/build/release/kesa" -lkesa -Wl,-rpath,"$root/build/release/kesa" \
  -o "$out/libfuzzer_$target"
cd "$out"
# New inputs found go to the corpus folder (kept between runs); a crash is
# saved as crash-*. The framework's console log lines (stdout) are muted;
# sanitizer reports and libFuzzer's own lines go to stderr. Leaks inside
# system libraries (fontconfig's cache) are suppressed as in the tests.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ./libfuzzer_"$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -close_fd_mask=1 "${@:2}" "$corpus"
