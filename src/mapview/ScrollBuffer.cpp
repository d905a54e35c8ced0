#include "mapview/ScrollBuffer.h"

#include "mapview/MapRenderer.h"

#include <cstring>

namespace kv {

namespace {

// Room for this many tiles of scrolling on each side of the picture before it is moved back to
// the middle of its block.
constexpr int kSlackTiles = 6;

} // namespace

struct ScrollBuffer::Block {
    explicit Block(size_t n) : bytes(n), data(new uchar[n]) {}
    size_t bytes;
    std::unique_ptr<uchar[]> data;
};

namespace {

// Each image made over a block holds a share of it, let go when the image's data goes.
void ReleaseShare(void* share) {
    delete static_cast<std::shared_ptr<void>*>(share);
}

} // namespace

ScrollBuffer::ScrollBuffer(QImage::Format format) : format_(format) {
    Q_ASSERT(format == QImage::Format_RGB32 || format == QImage::Format_Grayscale8);
}

int ScrollBuffer::pixelBytes() const {
    return format_ == QImage::Format_Grayscale8 ? 1 : 4;
}

qsizetype ScrollBuffer::lineBytes() const {
    return (qsizetype(size_.width()) * pixelBytes() + 3) / 4 * 4;
}

void ScrollBuffer::clear(QImage& image, const QRect& r) const {
    // White for a picture, 0 for a plane: every byte alike.
    const int fill = format_ == QImage::Format_Grayscale8 ? 0 : 0xFF;
    const int px = pixelBytes();
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(image.scanLine(y) + r.left() * px, fill, size_t(r.width()) * size_t(px));
}

QImage ScrollBuffer::make(QSize size) {
    size_ = size;
    block_.reset();
    offset_ = 0;
    if (size.isEmpty()) return {};
    const size_t line = size_t(lineBytes());
    const size_t slack = size_t(kSlackTiles) * kTileSide * line;
    block_ = std::make_shared<Block>(line * size_t(size.height()) + 2 * slack);
    offset_ = slack;
    QImage image;
    wrap(image);
    clear(image, image.rect());
    return image;
}

void ScrollBuffer::wrap(QImage& image) {
    auto* share = new std::shared_ptr<void>(block_);
    image = QImage(block_->data.get() + offset_, size_.width(), size_.height(),
                   lineBytes(), format_, ReleaseShare,
                   share);
}

bool ScrollBuffer::own(const QImage& image) const {
    // Our member and the image's data hold the only shares, and no copy of the image shares
    // its data: then nothing else shows the block's bytes.
    return block_ && image.size() == size_ && image.format() == format_ &&
           image.constBits() == block_->data.get() + offset_ && image.isDetached() &&
           block_.use_count() == 2;
}

void ScrollBuffer::moveToNewBlock(QImage& image) {
    const QImage picture = image.convertToFormat(format_);
    image = make(picture.size());
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(image.scanLine(y), picture.constScanLine(y),
                    size_t(picture.width()) * size_t(pixelBytes()));
}

std::vector<QRect> ScrollBuffer::shift(QImage& image, int reason,
                                       const std::vector<QRect>& changed) {
    if (image.isNull()) return {};
    std::vector<QRect> area = ShiftedTileArea(image.size(), reason, changed);
    if (area.size() == 1 && area.front() == image.rect()) return area; // too small to move
    if (!own(image)) moveToNewBlock(image);
    const int w = size_.width(), h = size_.height();
    const int px = pixelBytes();
    const qsizetype line = lineBytes();
    qsizetype delta = 0; // how far the picture's start moves, in bytes
    switch (reason) {
    case RowDown:
        delta = kTileSide * line;
        break;
    case RowUp:
        delta = -kTileSide * line;
        break;
    case ColumnRight:
        delta = kTileSide * px;
        break;
    case ColumnLeft:
        delta = -kTileSide * px;
        break;
    default:
        return ShiftTileArea(image, reason, changed);
    }
    const size_t bytes = size_t(line) * size_t(h);
    // Where rows move, the top ruler stays: its lines go back where they were after the move.
    const bool vertical = reason == RowDown || reason == RowUp;
    const size_t rulerBytes = size_t(line) * size_t(std::min(kRuler, h));
    if (vertical) ruler_.assign(block_->data.get() + offset_, block_->data.get() + offset_ + rulerBytes);
    const qsizetype to = qsizetype(offset_) + delta;
    if (to < 0 || size_t(to) + bytes > block_->bytes) {
        // Out of room on this side: the picture goes back to the middle first.
        const size_t middle = (block_->bytes - bytes) / 2 / 4 * 4;
        std::memmove(block_->data.get() + middle, block_->data.get() + offset_, bytes);
        offset_ = middle;
    }
    offset_ = size_t(qsizetype(offset_) + delta);
    if (vertical) std::memcpy(block_->data.get() + offset_, ruler_.data(), rulerBytes);
    wrap(image);
    // What the move uncovered holds bytes of no picture: white, as a new buffer is.
    QRect uncovered;
    switch (reason) {
    case RowDown:
        uncovered = QRect(0, h - kTileSide, w, kTileSide);
        break;
    case RowUp:
        uncovered = QRect(0, kRuler, w, kTileSide);
        break;
    case ColumnRight:
        uncovered = QRect(w - kTileSide, 0, kTileSide, h);
        break;
    default:
        uncovered = QRect(0, 0, kTileSide, h);
        break;
    }
    clear(image, uncovered & image.rect());
    return area;
}

} // namespace kv
