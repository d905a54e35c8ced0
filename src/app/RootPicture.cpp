/*
 * Loads the welcome picture through ReadBmpFile and turns any negative result into a null QImage.
 */
#include "app/RootPicture.h"

#include "platform/Dib.h"

namespace kv {

QImage LoadRootPicture(const QString& path) {
    BmpPicture picture;
    if (ReadBmpFile(path, picture) < 0) return {};
    return picture.image;
}

} // namespace kv
