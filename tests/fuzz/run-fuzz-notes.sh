#!/usr/bin/env bash
# Builds the libFuzzer target fuzz_note_file (the note/track file reader) and runs it for the
# given number of seconds (default 600):
#   tests/fuzz/run-fuzz-notes.sh [SECONDS]
# The build, the working corpus and any crash files go to build-fuzz/note/ at the repository
# root. A crash file that was found is a regression case: fix the reader, then copy the file
# into tests/fuzz/note-seeds/, where the fuzzer starts from it and the normal tests read it.
set -euo pipefail
exec "$(dirname "$0")/fuzz-reader.sh" note note-seeds "${1:-600}" \
    src/fieldtools/NoteFile.cpp src/fieldtools/Markers.cpp src/platform/TextCodec.cpp
