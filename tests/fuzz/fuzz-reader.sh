#!/usr/bin/env bash
# Builds one libFuzzer target over a file reader of kv_fieldtools with clang (address and
# undefined-behaviour sanitizers) and runs it. Called by run-fuzz-notes.sh and run-fuzz-gpx.sh:
#   fuzz-reader.sh NAME SEEDS SECONDS SOURCE...
# NAME: the target (fuzz_NAME_file.cpp beside this script is added to the sources) and the
# folder under build-fuzz/ at the repository root that holds its objects, working corpus and
# crash files; SEEDS: the seed folder beside this script; SOURCE: the program files it reads with.
set -euo pipefail
NAME=$1 SEEDS=$2 SECONDS_TO_RUN=$3
shift 3
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build-fuzz/$NAME
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/artifacts"

CXX=${CXX:-clang++}
FLAGS=(-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -fno-sanitize-recover=undefined -I"$ROOT/src")
read -r -a QT_CFLAGS <<<"$(pkg-config --cflags Qt6Core)"
read -r -a LIBS <<<"$(pkg-config --libs Qt6Core)"

TARGET=fuzz_${NAME}_file
SOURCES=()
for src in "$@"; do SOURCES+=("$ROOT/$src"); done
SOURCES+=("$HERE/$TARGET.cpp")
OBJECTS=()
for src in "${SOURCES[@]}"; do
    obj=$OUT/obj/$(basename "$src" .cpp).o
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ "$0" -nt "$obj" ] ||
       [ -n "$(find "$ROOT/src/fieldtools" "$ROOT/src/platform" -name '*.h' -newer "$obj")" ]; then
        "$CXX" "${FLAGS[@]}" "${QT_CFLAGS[@]}" -c "$src" -o "$obj"
    fi
    OBJECTS+=("$obj")
done
"$CXX" "${FLAGS[@]}" "${OBJECTS[@]}" "${LIBS[@]}" -o "$OUT/$TARGET"

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
"$OUT/$TARGET" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/artifacts/" \
    "$OUT/corpus" "$HERE/$SEEDS"
