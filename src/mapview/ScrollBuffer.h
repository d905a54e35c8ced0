// The map window's back buffer as a picture inside a larger block of memory, so that a scroll by
// one tile row or column moves where the picture starts instead of moving its pixels.
//
// The picture is a Format_RGB32 image whose lines lie one after the other in the block. Moving
// its start by whole lines moves the picture up or down; moving it by a tile's width of pixels
// moves every line left or right (each line's end then holds the next line's start, which the
// scroll paints anew anyway). Where rows move, the top ruler's lines are put back in place, as
// ShiftTileArea leaves them. Only when the start would leave the block is the picture moved
// back to the block's middle, once every few tiles of scrolling in one direction.
//
// The image handed out owns a share of its block, so copies of it (a test's snapshot, a print)
// stay as they were: before the block is changed the buffer checks that nobody else looks at
// it, and moves to a new block otherwise.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

namespace kv {

class ScrollBuffer {
public:
    // Pictures (Format_RGB32, new pixels white) or planes of one byte a pixel kept beside them
    // (Format_Grayscale8, new pixels 0).
    explicit ScrollBuffer(QImage::Format format = QImage::Format_RGB32);
    // A white picture (a plane of 0) of `size` (a null image for an empty size).
    QImage make(QSize size);
    // After a scroll of one row or column (`reason` RowUp, RowDown, ColumnLeft, ColumnRight)
    // from a settled picture in `image` (made here): the same as ShiftTileArea (MapRenderer.h)
    // for every pixel outside the area it returns, which is ShiftTileArea's area; the part the
    // move uncovers is white (0). `image` is replaced by the moved picture.
    std::vector<QRect> shift(QImage& image, int reason, const std::vector<QRect>& changed);

private:
    struct Block;
    bool own(const QImage& image) const;
    void wrap(QImage& image);
    void moveToNewBlock(QImage& image);
    int pixelBytes() const;
    qsizetype lineBytes() const;
    void clear(QImage& image, const QRect& r) const;

    QImage::Format format_;
    std::shared_ptr<Block> block_;
    QSize size_;
    size_t offset_ = 0; // where the picture starts in the block, in bytes
    std::vector<uchar> ruler_; // the top ruler's lines while rows move
};

} // namespace kv
