// The photographs of a network diagram's items (a library of pictures of their own), each with
// its catalogue row in the object diagrams and the items seen on it.
#include "Builder.h"
#include "platform/TileKeyText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

namespace {

// Paints a 240 x 180 picture for one scene kind. Rows above 95 are a sky gradient and rows from 95
// down are ground, shaded by noise that is seeded with 400 + kind so each kind gets different
// ground. Kind 2 draws a tank; any other kind draws a pump house, labelled NORTH for 0 and SOUTH
// otherwise.
Image PhotoScene(int kind) {
    Image img(240, 180);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x) {
            const double n = ValueNoise(x / 4.0, y / 4.0, 400 + uint32_t(kind)) - 0.5;
            Rgb c = y < 95 ? Mix({120, 165, 225}, {215, 230, 245}, y / 95.0)
                           : Mix({110, 140, 80}, {80, 105, 60}, (y - 95) / 85.0);
            // Only ground rows are shaded: their brightness is scaled by 1 plus a quarter of the
            // centred noise value.
            if (y >= 95) c = Scale(c, 1 + 0.25 * n);
            img.at(x, y) = c;
        }
    // Distant hills.
    for (int x = 0; x < 240; ++x) {
        // Each column's hill top comes from fractal noise. Rows from that top down to the horizon
        // at 95 overwrite the sky, blending across a 25-row depth.
        const int top = 70 + int(25 * Fbm(x / 40.0, kind * 3.0, 4, 500));
        for (int y = top; y < 95; ++y)
            img.at(x, y) = Mix({120, 140, 150}, {100, 125, 95}, (y - top) / 25.0);
    }
    if (kind == 2) {
        // A round reservoir tank.
        FillRect(img, 50, 70, 190, 140, {175, 178, 182});
        for (int y = 70; y < 141; ++y)
            for (int x = 50; x < 191; ++x)
                img.at(x, y) =
                    Scale(img.at(x, y), 0.75 + 0.35 * std::sin((x - 50) / 140.0 * 3.14159));
        // Draws the tank's rounded top as a band around row 70. dx runs from -1 to 1 across x
        // 50..190, centred on 120. Each k in -8..8 is scaled by sqrt(1 - dx²), so at x = 120 the
        // band covers rows 62..78, and at the two ends it shrinks to row 70 alone.
        for (int x = 50; x <= 190; ++x)
            for (int k = -8; k <= 8; ++k) {
                const double dx = (x - 120) / 70.0;
                const int y = 70 + int(k * std::sqrt(std::max(0.0, 1 - dx * dx)));
                img.set(x, y, {200, 203, 207});
            }
        DrawText(img, 92, 100, "KESTREL", {60, 60, 90}, 1);
        FillRect(img, 20, 128, 50, 134, {70, 90, 140});
    } else {
        // A pump house with a roof, windows and a pipe.
        const Rgb wall = kind == 0 ? Rgb{196, 170, 140} : Rgb{170, 172, 160};
        FillRect(img, 60, 75, 180, 145, wall);
        for (int y = 50; y < 75; ++y) {
            // The roof widens by 70/25 pixels per row. At y = 50 half is 0, and at y = 74 half is
            // 1680/25 = 67, so that row spans x 53..187.
            const int half = (y - 50) * 70 / 25;
            DrawLine(img, 120 - half, y, 120 + half, y, {150, 60, 50});
        }
        FillRect(img, 110, 110, 130, 145, {90, 60, 40});
        for (int wx : {75, 145}) {
            FillRect(img, wx, 90, wx + 20, 105, {70, 90, 120});
            FrameRect(img, wx, 90, wx + 20, 105, {240, 240, 240});
        }
        // The pipe runs from the left edge, with a red disc at (30, 133). That is the point where
        // writeItemPhotographs places the inlet area and the valve item.
        FillRect(img, 0, 130, 60, 137, {60, 80, 130});
        FillCircle(img, 30, 133, 7, {200, 40, 40});
        DrawText(img, 70, 80, kind == 0 ? "NORTH" : "SOUTH", {60, 40, 30});
    }
    return img;
}

} // namespace

// For each item that gets a photograph, stores 12 JPEG tiles and a header row, then adds two
// areas, a catalogue row, a valve item and an inlet pipe line to the object diagrams.
void Builder::writeItemPhotographs(const std::vector<NetworkItem>& items) {
    // Photographs of the items flagged Y or y, with their catalogue rows and items.
    int kind = 0;
    for (const NetworkItem& it : items) {
        // Only a flag of exactly "N" skips the item; every other value, the empty one included,
        // gets a photograph.
        if (it.flag == "N") continue;
        // Tanks always use kind 2. The counter numbers the other items from 0 in list order and
        // advances only for them.
        const Image photo = PhotoScene(it.symbol == "Tank" ? 2 : kind++);
        // Cuts the picture into a 3 x 4 grid of kTile squares, keyed by row r and column c at
        // level 0. crop fills any part beyond the 240 x 180 picture with white.
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                photo_->insert(
                    kGeogMapD,
                    {TileKeyText(it.name, 0, r, c), std::string(),
                     PackJpeg(photo.crop((c - 1) * kTile, (r - 1) * kTile, kTile, kTile), 85)});
        MapHeader ph;
        ph.col[0] = it.name;
        ph.col[1] = LayerInfoText({1, 1, 1, 1, 1}, "NULL", "m", "N", "1", "m3", "N", "Y");
        photo_->insert(kGeogMapH, ph.row());
        // (120, 60) lies in the building or tank drawn by PhotoScene, and (30, 133) is the pipe's
        // disc.
        addArea(*photo_, it.symbol == "Tank" ? "Tank roof" : "Pump house", it.name, 0, 120, 60,
                "Building", "7");
        addArea(*photo_, "Inlet", it.name, 0, 30, 133, "Pipe", "4");
        addCatalogue(*objDiagram_, it.name, photoDsn_, "Photograph of " + it.name, "Y", "N", "P", 1,
                     "Kingsford", "photograph");
        const NetworkItem detail{
            it.name + " Inlet Valve",           "Marker", "ValveInfo", "N", 0, 30, 133, 16, 16,
            {"Seen on the photograph", "", ""}, it.zone};
        addItem(*objDiagram_, it.name, detail);
        // The pipe line is keyed to tile row 3, column 1, which is the bottom-left tile where the
        // pipe is drawn.
        objDiagram_->insert(kNetLine, {TileKeyText(it.name, 0, 3, 1), it.name + " Inlet Pipe", 1LL,
                                       0LL, 59LL, 10LL, 10LL, 0LL, 2LL, 200LL, 40LL, 40LL, 100LL,
                                       5LL, std::string("Steel"), std::string()});
    }
}

} // namespace kv::libmake
