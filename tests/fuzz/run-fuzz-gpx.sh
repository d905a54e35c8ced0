#!/usr/bin/env bash
# Builds the libFuzzer target fuzz_gpx_file (the GPX reader) with clang (address
# and undefined-behaviour sanitizers) and runs it for the given number of seconds (default 600).
#   tests/fuzz/run-fuzz-notes.sh [SECONDS]
# The build, the working corpus and any crash files go to build-fuzz/gpx/ at the repository
# root. A crash file that was found is a regression case: fix the reader, then copy the file
# into tests/fuzz/gpx-seeds/, where the fuzzer starts from it and the normal tests read it.
set -euo pipefail
SECONDS_TO_RUN=${1:-600}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build-fuzz/gpx
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/artifacts"

CXX=${CXX:-clang++}
FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$ROOT/src")
read -r -a QT_CFLAGS <<<"$(pkg-config --cflags Qt6Core)"
read -r -a LIBS <<<"$(pkg-config --libs Qt6Core)"

SOURCES=("$ROOT/src/fieldtools/Gpx.cpp" "$ROOT/src/fieldtools/NoteFile.cpp" "$ROOT/src/fieldtools/Markers.cpp" "$ROOT/src/platform/AppGlobals.cpp"
         "$ROOT/src/platform/TextCodec.cpp" "$HERE/fuzz_gpx_file.cpp")
OBJECTS=()
for src in "${SOURCES[@]}"; do
    obj=$OUT/obj/$(basename "$src" .cpp).o
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ "$0" -nt "$obj" ] ||
       [ -n "$(find "$ROOT/src/fieldtools" "$ROOT/src/platform/TextCodec.h" -name '*.h' -newer "$obj")" ]; then
        "$CXX" "${FLAGS[@]}" "${QT_CFLAGS[@]}" -c "$src" -o "$obj"
    fi
    OBJECTS+=("$obj")
done
"$CXX" "${FLAGS[@]}" "${OBJECTS[@]}" "${LIBS[@]}" -o "$OUT/fuzz_gpx_file"

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
"$OUT/fuzz_gpx_file" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/artifacts/" \
    "$OUT/corpus" "$HERE/gpx-seeds"
