#include "db/OdbcText.h"

#include "platform/TextCodec.h"

#include <QByteArray>

namespace kv {

QString DriverText(const char* bytes, int length) {
    if (length <= 0) return {};
    QByteArray b = QByteArray::fromRawData(bytes, length);
    if (IsValidUtf8(b)) return QString::fromUtf8(b);
    // Up to three bytes of an unfinished sequence at the end.
    for (int cut = 1; cut <= 3 && cut < length; ++cut) {
        QByteArray head = QByteArray::fromRawData(bytes, length - cut);
        const auto c = static_cast<unsigned char>(bytes[length - cut]);
        if (c >= 0xC0 && IsValidUtf8(head)) return QString::fromUtf8(head);
        if (c < 0x80 || c >= 0xC0) break; // not inside a sequence: the text is simply not UTF-8
    }
    return FromGbk(QByteArray(bytes, length));
}

} // namespace kv
