#!/usr/bin/env bash
# Builds the libFuzzer target fuzz_gpx_file (the GPX reader) and runs it for the given number of
# seconds (default 600):
#   tests/fuzz/run-fuzz-gpx.sh [SECONDS]
# The build, the working corpus and any crash files go to build-fuzz/gpx/ at the repository
# root. A crash file that was found is a regression case: fix the reader, then copy the file
# into tests/fuzz/gpx-seeds/, where the fuzzer starts from it and the normal tests read it.
set -euo pipefail
exec "$(dirname "$0")/fuzz-reader.sh" gpx gpx-seeds "${1:-600}" \
    src/fieldtools/Gpx.cpp src/fieldtools/NoteFile.cpp src/fieldtools/Markers.cpp \
    src/platform/AppGlobals.cpp src/platform/TextCodec.cpp
