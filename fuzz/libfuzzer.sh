#!/usr/bin/env bash
# Coverage-guided fuzzing of the tag-per-line XML readers with libFuzzer.
# The XML sources and the target are compiled with clang (coverage, ASan,
# UBSan); the rest of the framework comes from the release build of libkesa.
#   fuzz/libfuzzer.sh SECONDS [libFuzzer options...]   (from the repository root; `make fuzz`)
set -euo pipefail
seconds=${1:-60}
root=$(pwd)
out=build/fuzz
mkdir -p "$out/corpus_xml"
cp -n fuzz/corpus/xml/* "$out/corpus_xml/" 2>/dev/null || true
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -I"$root" \
  fuzz/xml_fuzz.cpp kesa/xml_utils.cpp kesa/xml_stream.cpp kesa/string_utils.cpp \
  -L"$root/build/release/kesa" -lkesa -Wl,-rpath,"$root/build/release/kesa" \
  -o "$out/libfuzzer_xml"
cd "$out"
# New inputs found go to corpus_xml (kept between runs); a crash is saved as
# crash-*. The framework's console log lines (stdout) are muted; sanitizer
# reports and libFuzzer's own lines go to stderr.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ./libfuzzer_xml -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -close_fd_mask=1 "${@:2}" corpus_xml
