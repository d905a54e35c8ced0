#!/usr/bin/env bash
# Builds the libFuzzer target fuzz_tile_picture with clang (address and undefined-behaviour
# sanitizers) and runs it for the given number of seconds (default 600).
#   tests/fuzz/run-fuzz.sh [SECONDS]
# The build, the working corpus and any crash files go to build-fuzz/ at the repository root.
# A crash file that was found is a regression case: fix the decoder, then copy the file into
# tests/fuzz/regressions/, where the normal tests replay it.
set -euo pipefail
SECONDS_TO_RUN=${1:-600}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build-fuzz
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/artifacts"

CXX=${CXX:-clang++}
FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$ROOT/src")
read -r -a QT_CFLAGS <<<"$(pkg-config --cflags Qt6Gui)"
read -r -a LIBS <<<"$(pkg-config --libs Qt6Gui libpng) -ljpeg"

SOURCES=("$ROOT/src/platform/Dib.cpp" "$ROOT/src/mapview/TilePicture.cpp"
         "$ROOT/src/mapview/Decompress.cpp" "$HERE/fuzz_tile_picture.cpp")
OBJECTS=()
for src in "${SOURCES[@]}"; do
    obj=$OUT/obj/$(basename "$src" .cpp).o
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ "$0" -nt "$obj" ] ||
       [ -n "$(find "$ROOT/src/platform/Dib.h" "$ROOT/src/mapview" -name '*.h' -newer "$obj")" ]; then
        "$CXX" "${FLAGS[@]}" "${QT_CFLAGS[@]}" -c "$src" -o "$obj"
    fi
    OBJECTS+=("$obj")
done
"$CXX" "${FLAGS[@]}" "${OBJECTS[@]}" "${LIBS[@]}" -o "$OUT/fuzz_tile_picture"

python3 "$HERE/make-seeds.py" "$OUT/seeds" "$ROOT/../shared/testdata"

export QT_QPA_PLATFORM=offscreen
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
"$OUT/fuzz_tile_picture" -max_total_time="$SECONDS_TO_RUN" -max_len=28000 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/artifacts/" \
    "$OUT/corpus" "$OUT/seeds" "$HERE/regressions"
