// libFuzzer target: one stored tile picture, exactly as it sits in the picture column, goes
// through Store tile and is drawn; the same bytes are also read as a packed bitmap.
#include "mapview/TilePicture.h"
#include "platform/Dib.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uchar> slot(kv::kTilePictureBytes);
    if (kv::StoreTilePicture(data, size, slot.data()) == 0) {
        const QImage image = kv::TileSlotImage(slot.data());
        if (!image.isNull() && (image.width() <= 0 || image.height() <= 0)) __builtin_trap();
    } else {
        for (uchar b : slot)
            if (b != 0) __builtin_trap(); // a refused picture leaves the slot clear
    }
    kv::DibOptions options;
    options.maxPixels = 1 << 20;
    (void)kv::DecodePackedDib(data, size, nullptr, options);
    return 0;
}
