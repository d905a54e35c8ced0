#pragma once

#include <QImage>
#include <QString>

namespace kv {

// The welcome picture: a standard BMP file. A missing or unreadable file, or one that does not
// start with "BM", gives a null image.
QImage LoadRootPicture(const QString& path);

} // namespace kv
