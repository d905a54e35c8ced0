// libFuzzer target for the note/track file reader: any bytes are read without a crash, and what
// was read, written again, reads back the same.
#include "fieldtools/NoteFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const kv::NoteFileContent c = kv::ParseNoteFile(bytes);
    if (c.status != kv::NoteReadStatus::Ok) return 0;
    if (int(c.lines.size()) > c.bodyLines) std::abort();
    std::vector<kv::Marker> markers;
    for (const kv::NoteLine& l : c.lines) {
        kv::Marker m;
        m.position = l.position;
        m.layer = l.layer;
        m.name = l.name;
        m.text = kv::DecodeNoteText(l.text);
        m.picture = l.picture;
        m.inUse = true;
        markers.push_back(m);
    }
    const kv::NoteFileContent again = kv::ParseNoteFile(kv::NoteFileBytes(c.kind, markers));
    if (again.status != kv::NoteReadStatus::Ok || again.kind != c.kind ||
        again.lines.size() != c.lines.size() || again.malformedLine != 0)
        std::abort();
    for (size_t i = 0; i < c.lines.size(); ++i)
        if (again.lines[i].position != c.lines[i].position ||
            again.lines[i].layer != c.lines[i].layer)
            std::abort();
    return 0;
}
