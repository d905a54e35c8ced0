// libFuzzer target for the GPX reader: any bytes are read without a crash or a hang, a refused
// file names its reason, and what was read goes through a note file and GPX again unchanged in
// count and kind.
#include "fieldtools/Gpx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const kv::GpxContent g = kv::ParseGpx(bytes);
    if (!g.ok) {
        if (g.error.isEmpty()) std::abort();
        return 0;
    }
    kv::GpxImport in = kv::NoteLinesFromGpx(g, 1);
    kv::FitToStore(in);
    if (in.lines.size() > size_t(kv::kMarkerCapacity)) std::abort();
    const QByteArray mnt = kv::NoteFileBytes(in.kind, kv::MarkersOf(in.lines));
    const kv::NoteFileContent c = kv::ParseNoteFile(mnt);
    if (c.status != kv::NoteReadStatus::Ok || c.lines.size() != in.lines.size() ||
        c.kind != in.kind)
        std::abort();
    const kv::GpxContent again = kv::ParseGpx(kv::GpxBytes(c.kind, c.lines));
    if (!again.ok) std::abort();
    const size_t n = c.kind == kv::NoteKind::Note
                         ? again.waypoints.size()
                         : (again.tracks.empty() ? 0 : again.tracks[0].size());
    if (n != c.lines.size()) std::abort();
    return 0;
}
