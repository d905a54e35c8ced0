// Decoding of stored pictures through the map window's tile code, kept in its own file: the
// tile header and the data-tile header of the value code cannot yet be included together.
#include "mapview/TilePicture.h"

#include <QImage>
#include <QString>
#include <string>
#include <vector>

QImage DecodeStoredPicture(const std::string& picture, QString* why) {
    std::vector<uchar> slot(kv::kTilePictureBytes);
    if (kv::StoreTilePicture(reinterpret_cast<const uchar*>(picture.data()), picture.size(),
                             slot.data(), why) != 0)
        return {};
    return kv::TileSlotImage(slot.data(), why);
}
