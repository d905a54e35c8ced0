#include "app/RootPicture.h"

#include <QFile>

namespace kv {

QImage LoadRootPicture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("BM")) return {};
    QImage img;
    img.loadFromData(bytes, "BMP");
    return img;
}

} // namespace kv
