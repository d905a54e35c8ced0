// The picture-form test card: one tile in each form a tile picture may be stored in.
#include "Builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::libmake {

// ---------------------------------------------------------------------------------------------
// Picture forms test card: one tile per stored form

void Builder::writeFormsMap(const std::string& name) {
    // The progress report marks this step at 0.92 of the run; the card then gets twelve tiles,
    // each storing the same kind of test picture in a different form.
    report(0.92, "picture forms");
    // Each pattern image is a full tile whose hue value steps by 4 per column and wraps to 0 after
    // 60 columns, and whose lightness starts at 40 and rises by 3 per row. A white band across the
    // top holds the label in black, and a black frame outlines the tile, so every form shows its
    // own name.
    auto pattern = [](const std::string& label) {
        Image img(kTile, kTile);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) {
                const Rgb c = HslToRgb((x * 4) % 240, 240, 40 + y * 3);
                img.at(x, y) = c;
            }
        FillRect(img, 0, 0, kTile - 1, 10, {255, 255, 255});
        DrawText(img, 2, 2, label, {0, 0, 0});
        FrameRect(img, 0, 0, kTile - 1, kTile - 1, {0, 0, 0});
        return img;
    };
    // The 256-entry palette holds 32 hues times 8 lightness steps; for example, i = 37 gives hue
    // 5*7 = 35 and lightness 30+1*25 = 55. Entries 0 and 1 are then overwritten with exact white
    // and black, so the label band, text and frame quantize to exact colours.
    Palette pal256;
    for (int i = 0; i < 256; ++i)
        pal256.push_back(HslToRgb((i % 32) * 7, 240, 30 + (i / 32) * 25));
    pal256[0] = {255, 255, 255};
    pal256[1] = {0, 0, 0};
    // The 16-colour palette is built the same way, again with white and black in entries 0 and 1,
    // for the 4-bit and RLE4 forms.
    Palette pal16;
    for (int i = 0; i < 16; ++i)
        pal16.push_back(HslToRgb(i * 15, 200, 60 + (i % 4) * 30));
    pal16[0] = {255, 255, 255};
    pal16[1] = {0, 0, 0};
    const Palette pal2{{250, 250, 240}, {30, 30, 90}};
    // Index i names logical palette entry i, so the 999 table points each pixel index at the entry
    // with the same number.
    std::array<uint16_t, 256> identity{};
    for (int i = 0; i < 256; ++i)
        identity[size_t(i)] = uint16_t(i);

    struct Form {
        std::string label, area;
        Bytes picture;
    };
    const std::vector<Form> forms = {
        {"RGB", "Form uniform RGB text", UniformTile({255, 0, 0})},
        {"24 BIT", "Form 24-bit", PackDib24(pattern("24 BIT"))},
        {"16 555", "Form 16-bit 5-5-5", PackDib16(pattern("16 555"))},
        {"16 565", "Form 16-bit 5-6-5 bit fields", PackDib16Bitfields565(pattern("16 565"))},
        {"32 BIT", "Form 32-bit", PackDib32(pattern("32 BIT"))},
        {"8 BIT", "Form 8-bit colour table", PackDib8(Quantize(pattern("8 BIT"), pal256), pal256)},
        {"8 999", "Form 8-bit palette indices (999)",
         PackDib8PaletteIndices(Quantize(pattern("8 999"), pal256), identity)},
        {"4 BIT", "Form 4-bit colour table", PackDib4(Quantize(pattern("4 BIT"), pal16), pal16)},
        {"1 BIT", "Form 1-bit", PackDib1(Quantize(pattern("1 BIT"), pal2), pal2)},
        {"RLE8", "Form RLE8", PackRle8(Quantize(pattern("RLE8"), pal256), pal256)},
        {"RLE4", "Form RLE4", PackRle4(Quantize(pattern("RLE4"), pal16), pal16)},
        {"JPEG", "Form JPEG", PackJpeg(pattern("JPEG"), 90)},
    };
    Database& db = mapMain();
    for (size_t i = 0; i < forms.size(); ++i) {
        // Forms fill a grid four tiles wide in list order; for example, i = 5 gives row 2, column
        // 2, and the twelve forms fill rows 1 to 3.
        const int r = int(i) / 4 + 1, c = int(i) % 4 + 1;
        addTile(0, name, r, c, "", forms[i].picture);
        // The area label sits 30 pixels right of and below the tile's top-left corner, on layer 0.
        addArea(db, forms[i].area, name, 0, (c - 1) * kTile + 30, (r - 1) * kTile + 30,
                "Picture form", "0");
    }
    MapHeader mh;
    mh.col[0] = name;
    mh.col[1] = LayerInfoText({1, 1, 1, 1, 1}, "NULL", "m", "N", "1", "m3", "N", "Y");
    db.insert(kGeogMapH, mh.row());
    addCatalogue(*diagram_, name, mapDsn_, "One tile of every stored picture form", "N", "Y", "M",
                 1, "", "test card");
}

} // namespace kv::libmake
