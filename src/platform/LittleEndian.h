// Little-endian integers inside byte buffers (bitmap headers, stored samples).
#pragma once

#include <QtGlobal>

namespace kv {

inline quint16 U16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

inline quint32 U32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

inline void Put16(uchar* p, quint32 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

inline void Put32(uchar* p, quint32 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

} // namespace kv
