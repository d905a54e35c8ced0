/*
 * Implements the shaded relief tool: a dialog model holding the colouring, the single colour and
 * the sun; a Qt dialog that edits that model and previews it in a colour strip; a builder of the
 * true-colour source from the upper layer's tiles; and the tool that toggles and paints the
 * relief. A MapRelief command reaches toggle, which opens the model from the stored settings s_,
 * runs the dialog, stores the result in s_, sets showing_ and repaints. Each later paint draws the
 * relief over the painted area, rebuilding dye_ first in true colour. showing_, s_, dye_ and
 * painted_ are shared between toggle, paint and the header's accessors, and paint may switch
 * showing_ off.
 */
#include "mapview/ShadedRelief.h"

#include "mapview/MapRenderer.h"
#include "mapview/MapWindow.h"
#include "mapview/TileKey.h"
#include "mapview/TilePicture.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

namespace kv {

// ---- the dialog's model ---------------------------------------------------------------------

void ReliefDialogModel::open(const ReliefSettings& stored, bool trueColourAllowed) {
    // Stored first, so that the true-colour checks below and in selectColouring use the same
    // permission.
    TrueColourAllowed = trueColourAllowed;
    Colouring = stored.ReliefColouring;
    // A stored true colour that is no longer allowed opens as false colour, so the dialog never
    // starts on a disabled choice.
    if (Colouring == ReliefTrueColour && !trueColourAllowed) Colouring = ReliefFalseColour;
    Single = stored.Single;
    // A stored sun outside the kSunNorthWest..kSunWest range opens as kSunNorthWest.
    Sun = stored.SunPosition >= kSunNorthWest && stored.SunPosition <= kSunWest ? stored.SunPosition
                                                                                : kSunNorthWest;
}

// Returns false and leaves Colouring unchanged for a refused id, so the dialog can check the
// previous button again.
bool ReliefDialogModel::selectColouring(int colouring) {
    if (colouring == ReliefTrueColour && !TrueColourAllowed) return false;
    // The range test assumes ReliefFalseColour and ReliefTrueColour are the lowest and highest
    // colouring ids.
    if (colouring < ReliefFalseColour || colouring > ReliefTrueColour) return false;
    Colouring = colouring;
    return true;
}

bool ReliefDialogModel::chooseColour() {
    // The chooser starts at the current single colour, converted from HSL to RGB.
    const auto start = HslToRgb(Single.hue, Single.saturation, Single.luminosity);
    const QColor c =
        Dialogs().chooseColour(QColor(start.red, start.green, start.blue), ChooserCustomColours());
    // An invalid colour, as from a cancelled chooser, leaves both Single and Colouring unchanged.
    if (!c.isValid()) return false;
    Single = RgbToHsl(c.red(), c.green(), c.blue());
    Colouring = ReliefSingleColour;
    return true;
}

QImage ReliefDialogModel::strip(int width, int height) const {
    // A null image makes drawStrip hide the label.
    if (Colouring == ReliefTrueColour || width <= 0 || height <= 0) return {};
    QImage img(width, height, QImage::Format_RGB32);
    const auto single = HslToRgb(Single.hue, Single.saturation, Single.luminosity);
    for (int i = 0; i < width; ++i) {
        // In false colour, column i gets hue min(i, 160) at saturation 238 and luminosity 120. On
        // the 200-pixel label, columns 160 to 199 therefore all show hue 160.
        const auto c =
            Colouring == ReliefFalseColour ? HslToRgb(std::min(i, 160), 238, 120) : single;
        for (int y = 0; y < height; ++y)
            img.setPixel(i, y, qRgb(c.red, c.green, c.blue));
    }
    return img;
}

ReliefSettings ReliefDialogModel::result() const {
    // Only the three chosen values are set. Any other field of ReliefSettings keeps its default.
    ReliefSettings s;
    s.ReliefColouring = Colouring;
    s.Single = Single;
    s.SunPosition = Sun;
    return s;
}

// ---- the dialog -----------------------------------------------------------------------------

ReliefDialog::ReliefDialog(ReliefDialogModel& model, QWidget* parent) : QDialog(parent), m_(model) {
    setWindowTitle(Tx("Image Shaded Relief ", "图像阴影渲染"));
    auto* top = new QVBoxLayout(this);
    auto* options = new QGroupBox(Tx("Options", "指定使用 "));
    auto* ol = new QGridLayout(options);
    auto* colourings = new QButtonGroup(this);
    struct Choice {
        int id;
        const char *english, *chinese;
    };
    // Each id becomes its button's id in the group, so colourings->button(id) finds the button
    // again in the click handlers.
    static constexpr Choice kColourings[] = {{ReliefTrueColour, "True color", "实彩色 "},
                                             {ReliefFalseColour, "False color", "伪彩色 "},
                                             {ReliefSingleColour, "Single color", "单色 "}};
    int row = 0;
    for (const Choice& c : kColourings) {
        auto* b = new QRadioButton(Tx(c.english, c.chinese));
        // The disabled button is only the visible half of the rule; selectColouring still refuses
        // true colour.
        b->setEnabled(c.id != ReliefTrueColour || m_.TrueColourAllowed);
        b->setChecked(m_.Colouring == c.id);
        colourings->addButton(b, c.id);
        ol->addWidget(b, row++, 0);
    }
    auto* choose = new QPushButton(Tx("Select color", "选色 "));
    // Placed at row 2, beside the single colour button, which the loop put third in kColourings.
    ol->addWidget(choose, 2, 1);
    stripLabel_ = new QLabel;
    stripLabel_->setFixedSize(200, 14);
    ol->addWidget(stripLabel_, 3, 0, 1, 2);
    top->addWidget(options);

    auto* sun = new QGroupBox(Tx("Sun position", "阳光方位 "));
    auto* sl = new QGridLayout(sun);
    // Ids 11 to 18 go three to a row: row (id - 11) / 3, column (id - 11) % 3. For example, 15
    // lands at row 1, column 1, and 18 at row 2, column 1.
    static constexpr Choice kSuns[] = {{11, "North_West", "西北 "}, {12, "North", "北 "},
                                       {13, "North_Ease", "东北 "}, {14, "East", "东 "},
                                       {15, "South_East", "东南 "}, {16, "South", "南 "},
                                       {17, "South_West", "西南 "}, {18, "West", "西 "}};
    auto* suns = new QButtonGroup(this);
    for (const Choice& c : kSuns) {
        auto* b = new QRadioButton(Tx(c.english, c.chinese));
        b->setChecked(m_.Sun == c.id);
        suns->addButton(b, c.id);
        sl->addWidget(b, (c.id - 11) / 3, (c.id - 11) % 3);
    }
    top->addWidget(sun);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
    top->addWidget(buttons);

    connect(colourings, &QButtonGroup::idClicked, this, [=, this](int id) {
        // On refusal, the model's current colouring is checked again so the buttons match the
        // model. The strip is redrawn either way.
        if (!m_.selectColouring(id))
            if (QAbstractButton* b = colourings->button(m_.Colouring)) b->setChecked(true);
        drawStrip();
    });
    connect(choose, &QPushButton::clicked, this, [=, this] {
        // Only an accepted colour checks the single colour button. The strip is redrawn after a
        // cancel too.
        if (m_.chooseColour())
            if (QAbstractButton* b = colourings->button(ReliefSingleColour)) b->setChecked(true);
        drawStrip();
    });
    // The sun id goes into the model unchecked. Only the kSuns ids exist as buttons.
    connect(suns, &QButtonGroup::idClicked, this, [this](int id) { m_.Sun = id; });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The first strip is drawn kReliefStripDelayMs after construction, not in the constructor.
    QTimer::singleShot(kReliefStripDelayMs, this, [this] { drawStrip(); });
}

void ReliefDialog::drawStrip() {
    // The label's fixed 200 x 14 size sets the strip's size.
    strip_ = m_.strip(stripLabel_->width(), stripLabel_->height());
    stripLabel_->setVisible(!strip_.isNull());
    if (!strip_.isNull()) stripLabel_->setPixmap(QPixmap::fromImage(strip_));
}

void ReliefDialog::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // Puts the strip back on the label whenever a strip exists but the label has no pixmap.
    if (!strip_.isNull() && stripLabel_->pixmap().isNull())
        stripLabel_->setPixmap(QPixmap::fromImage(strip_));
}

// ---- true colour source ---------------------------------------------------------------------

namespace {

// Sums of a w x h integer plane, for box averages in constant time per pixel.
class BoxSums {
public:
    // One extra row and column of zeros make at(0, y) and at(x, 0) zero, so neither build nor sum
    // needs edge tests.
    BoxSums(int w, int h) : w_(w), h_(h), s_(size_t(w + 1) * size_t(h + 1), 0) {}
    void build(const std::vector<int>& values, const std::vector<uint8_t>& known) {
        // This is the summed-area recurrence. Pixels whose known flag is 0 count as 0, so only
        // known values add up.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const size_t i = size_t(y) * size_t(w_) + size_t(x);
                at(x + 1, y + 1) =
                    (known[i] ? values[i] : 0) + at(x, y + 1) + at(x + 1, y) - at(x, y);
            }
    }
    // Sum over [x0, x1] x [y0, y1], clipped.
    long long sum(int x0, int y0, int x1, int y1) const {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, w_ - 1), y1 = std::min(y1, h_ - 1);
        if (x1 < x0 || y1 < y0) return 0;
        // Inclusion-exclusion over the table. For a 3 x 3 plane of ones, sum(0, 0, 1, 1) = at(2,
        // 2) - at(0, 2) - at(2, 0) + at(0, 0) = 4 - 0 - 0 + 0 = 4.
        return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
    }

private:
    long long& at(int x, int y) { return s_[size_t(y) * size_t(w_ + 1) + size_t(x)]; }
    long long at(int x, int y) const { return s_[size_t(y) * size_t(w_ + 1) + size_t(x)]; }
    int w_, h_;
    std::vector<long long> s_;
};

int CeilDiv(int a, int b) {
    // Rounds up for a >= 0 and b > 0. For example, CeilDiv(7, 3) = 3 and CeilDiv(6, 3) = 2.
    return (a + b - 1) / b;
}

} // namespace

int BuildDyeColours(DrawDiagram& w, DyeColours& out) {
    const MapRecord& r = w.record();
    const MapData& d = w.data();
    const QImage& img = w.backBuffer();
    const int layer = r.Layer;
    // e is the scale ratio of this layer, read only for a layer above 0, whose upper layer is
    // layer - 1.
    const int e = layer > 0 ? d.Layers.scaleRatio[size_t(layer)] : 0;
    // out is left untouched on this early -1.
    if (img.isNull() || layer <= 0 || e < 1) return -1;
    const int width = img.width(), height = img.height();

    // The upper tiles under the view: from the first shown row and column to the last, by the
    // ratio, so the source is sized from the view (and the tiles it needs), not fixed.
    const int rows = (height - kRuler) / kTileSide + 1, columns = (width - kRuler) / kTileSide + 1;
    // Example: with e = 3, firstRow 4 and 5 rows, ur0 = CeilDiv(4, 3) = 2 and ur1 = CeilDiv(8, 3)
    // = 3, so two upper rows make bh = 2 * kTileSide.
    const int ur0 = CeilDiv(r.firstRow(), e), ur1 = CeilDiv(r.firstRow() + rows - 1, e);
    const int uc0 = CeilDiv(r.firstColumn(), e), uc1 = CeilDiv(r.firstColumn() + columns - 1, e);
    const int bw = (uc1 - uc0 + 1) * kTileSide, bh = (ur1 - ur0 + 1) * kTileSide;
    std::vector<int> hue(size_t(bw) * size_t(bh)), sat(hue.size()), lum(hue.size());
    // known marks the source pixels that a decoded tile filled. Pixels of unread tiles stay 0 and
    // are skipped by every later step.
    std::vector<uint8_t> known(hue.size(), 0);

    // One query per upper row. fixed is set to that row in the loop, and the column range is
    // shared by all rows.
    KeyQuery q;
    q.prefix = d.KeyPrefix;
    q.layer = layer - 1;
    q.rowForm = true;
    q.from = uc0;
    q.to = uc1 + 1;
    q.table = d.TableName[SlotMap];
    q.keyColumn = d.Columns[SlotMap][0].Name;
    // One decode slot is reused for every tile.
    std::vector<uchar> slot(kTilePictureBytes);
    bool decodeFailed = false;
    for (int ur = ur0; ur <= ur1; ++ur) {
        q.fixed = ur;
        const int got = w.loader().readPictureRows(q, [&](const TileRow& row) {
            const TileKeyParts p = ParseTileKey(row.key);
            // Only tiles of the fetched range are placed.
            if (p.layer != layer - 1 || p.row != ur || p.column < uc0 || p.column > uc1)
                return true;
            // A failure is only recorded here. The check after the row's read shows the message
            // and returns -1.
            if (StoreTilePicture(row.data, row.size, slot.data()) != 0) {
                decodeFailed = true;
                return true;
            }
            const QImage tile = TileSlotImage(slot.data()).convertToFormat(QImage::Format_RGB32);
            if (tile.isNull()) {
                decodeFailed = true;
                return true;
            }
            const int ox = (p.column - uc0) * kTileSide, oy = (ur - ur0) * kTileSide;
            for (int y = 0; y < kTileSide && y < tile.height(); ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
                for (int x = 0; x < kTileSide && x < tile.width(); ++x) {
                    Hsl c = RgbToHsl(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
                    // Correction: very saturated light pixels become hue 30 at saturation 239.
                    // Greyish or very light pixels get hue 30 and keep their saturation and
                    // luminosity.
                    if (c.saturation >= 240 && c.luminosity >= 210)
                        c.hue = 30, c.saturation = 239;
                    else if (c.saturation <= 30 || c.luminosity >= 230)
                        c.hue = 30;
                    // Tile pixel (x, y) lands at (ox + x, oy + y). Loops stop at kTileSide, so
                    // only the first kTileSide pixels of each line and kTileSide lines are placed.
                    const size_t i = size_t(oy + y) * size_t(bw) + size_t(ox + x);
                    hue[i] = c.hue, sat[i] = c.saturation, lum[i] = c.luminosity;
                    known[i] = 1;
                }
            }
            return true;
        });
        // A failure in any row ends the build with -1 before out is written.
        if (got < 0 || decodeFailed) {
            ShowMessage(Tx("Error message", "错误信息"), QStringLiteral("DyeDataGetSourceImage()"));
            return -1;
        }
    }

    // Smoothing: hue over 9 x 9, saturation and luminosity over 11 x 11, leaving out the centre.
    std::vector<int> ones(known.size(), 1);
    // ks sums the ones over known pixels only, so it counts the known pixels in a window.
    BoxSums hs(bw, bh), ss(bw, bh), ls(bw, bh), ks(bw, bh);
    hs.build(hue, known), ss.build(sat, known), ls.build(lum, known), ks.build(ones, known);
    std::vector<int> sh(hue.size()), ssat(hue.size()), sl(hue.size());
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const size_t i = size_t(y) * size_t(bw) + size_t(x);
            if (!known[i]) continue;
            // The centre is known here, so 1 is taken off. Inside a fully known area, n9 = 81 - 1
            // = 80.
            const long long n9 = ks.sum(x - 4, y - 4, x + 4, y + 4) - 1;
            const long long n11 = ks.sum(x - 5, y - 5, x + 5, y + 5) - 1;
            // With no known neighbour, the pixel keeps its own value.
            sh[i] = n9 > 0 ? int((hs.sum(x - 4, y - 4, x + 4, y + 4) - hue[i]) / n9) : hue[i];
            ssat[i] = n11 > 0 ? int((ss.sum(x - 5, y - 5, x + 5, y + 5) - sat[i]) / n11) : sat[i];
            sl[i] = n11 > 0 ? int((ls.sum(x - 5, y - 5, x + 5, y + 5) - lum[i]) / n11) : lum[i];
        }

    // Every client pixel over the tile grid mapped into the source.
    std::vector<int> ph(size_t(width) * size_t(height)), ps(ph.size()), pl(ph.size());
    std::vector<uint8_t> pk(ph.size(), 0);
    // Starting past kRuler leaves the ruler pixels unknown.
    for (int y = kRuler + 1; y < height; ++y)
        for (int x = kRuler + 1; x < width; ++x) {
            const int cx = (x - kRuler) / kTileSide, cy = (y - kRuler) / kTileSide;
            // cx and cy give the tile under the pixel in the view; R and C give that tile's map
            // row and column.
            const int R = r.firstRow() + cy, C = r.firstColumn() + cx;
            const int ox = x - kRuler - kTileSide * cx, oy = y - kRuler - kTileSide * cy;
            const int UR = CeilDiv(R, e), UC = CeilDiv(C, e);
            if (UR < ur0 || UR > ur1 || UC < uc0 || UC > uc1) continue;
            // sr and sc locate the map tile inside its upper tile's e x e block. For example, with
            // e = 3 and R = 5: UR = 2, and sr = 5 - (6 - 3 + 1) = 1.
            const int sr = R - (e * UR - e + 1), sc = C - (e * UC - e + 1);
            // The pixel is scaled down by e into the upper tile. With e = 3, sc = 1 and ox = 0, bx
            // falls a third of kTileSide into upper column UC.
            const int bx = (ox + kTileSide * sc) / e + (UC - uc0) * kTileSide;
            const int by = (oy + kTileSide * sr) / e + (UR - ur0) * kTileSide;
            if (bx < 0 || by < 0 || bx >= bw || by >= bh) continue;
            const size_t s = size_t(by) * size_t(bw) + size_t(bx);
            // Pixels over unread tiles stay unknown (pk 0).
            if (!known[s]) continue;
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            ph[i] = sh[s], ps[i] = ssat[s], pl[i] = sl[s], pk[i] = 1;
        }

    // The colour of a relief pixel: the 7 x 7 screen neighbourhood's average, leaving it out.
    std::vector<int> all(pk.size(), 1);
    BoxSums h7(width, height), s7(width, height), l7(width, height), k7(width, height);
    h7.build(ph, pk), s7.build(ps, pk), l7.build(pl, pk), k7.build(all, pk);
    out.width = width, out.height = height;
    out.colours.assign(pk.size(), Hsl{});
    out.known.assign(pk.size(), 0);
    for (int y = kRuler + 1; y < height; ++y)
        for (int x = kRuler + 1; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // The left and top edges are kept off the rulers here. BoxSums::sum clips the right
            // and bottom edges.
            const int x0 = std::max(x - 3, kRuler + 1), y0 = std::max(y - 3, kRuler + 1);
            // The centre is left out only when it is known. An unknown pixel with known neighbours
            // still gets their average, which fills small gaps.
            long long n = k7.sum(x0, y0, x + 3, y + 3) - (pk[i] ? 1 : 0);
            if (n <= 0) continue;
            const long long self = pk[i] ? 1 : 0;
            Hsl c;
            c.hue = int((h7.sum(x0, y0, x + 3, y + 3) - self * ph[i]) / n);
            c.saturation = int((s7.sum(x0, y0, x + 3, y + 3) - self * ps[i]) / n);
            c.luminosity = int((l7.sum(x0, y0, x + 3, y + 3) - self * pl[i]) / n);
            // Hue is capped at 160, the top of the false-colour scale, and saturation is raised to
            // at least 50.
            c.hue = std::min(c.hue, 160);
            c.saturation = std::max(c.saturation, 50);
            out.colours[i] = c;
            out.known[i] = 1;
        }
    return 0;
}

// ---- the tool -------------------------------------------------------------------------------

bool ShadedRelief::command(DrawDiagram& w, int id) {
    // Any other id is left to other tools (false).
    if (id != cmd::MapRelief) return false;
    w.clearFocus();
    toggle(w);
    return true;
}

bool ShadedRelief::trueColourAllowed(const DrawDiagram& w) const {
    const LayerInfo& info = w.data().Layers;
    const int layer = w.record().Layer;
    // Same conditions as BuildDyeColours' early guard on the layer and ratio, plus the layer text
    // starting with 'Y'.
    return info.trueColour.startsWith(u'Y') && layer > 0 && info.scaleRatio[size_t(layer)] >= 1;
}

int ShadedRelief::toggle(DrawDiagram& w) {
    if (showing_) {
        showing_ = false;
        // Dropping dye_ frees the source, and the repaint restores the normal picture.
        dye_ = {};
        w.repaintNow();
        return 0;
    }
    // Without Coding.mask, the command does nothing and reports 0.
    if (!w.data().Coding.mask) return 0;
    ReliefDialogModel model;
    model.open(s_, trueColourAllowed(w));
    ReliefDialog dialog(model, &w);
    // On cancel, s_ keeps its previous settings and only a repaint follows.
    if (!Dialogs().run(kReliefTemplate, dialog, &model)) {
        w.repaintNow();
        return 0;
    }
    s_ = model.result();
    // The permission is checked again on the dialog's result before it becomes the tool's setting.
    if (s_.ReliefColouring == ReliefTrueColour && !trueColourAllowed(w))
        s_.ReliefColouring = ReliefFalseColour;
    showing_ = true;
    WaitCursorScope wait;
    w.repaintNow(); // the relief is drawn by paint(); a failed true-colour source switches it off
    // paint can switch showing_ off during the repaint, so it is read only afterwards.
    return showing_ ? 1 : 0;
}

void ShadedRelief::paint(DrawDiagram& w, Canvas& c) {
    if (!showing_) return;
    if (!w.data().Coding.mask) {
        // The relief also turns itself off when the map no longer has Coding.mask.
        showing_ = false;
        return;
    }
    // The picture being painted: the back buffer, or a picture drawn anew for the printer.
    QImage& img = c.image();
    if (s_.ReliefColouring == ReliefTrueColour) {
        // The source follows the view: read again for every repaint. A failure leaves the
        // picture as it is and the relief off.
        if (!trueColourAllowed(w) || BuildDyeColours(w, dye_) != 0) {
            showing_ = false;
            dye_ = {};
            return;
        }
    }
    // Only what the canvas paints: the whole tile area, or after a scroll a part painted anew.
    const QRect area = c.painter().hasClipping()
                           ? c.painter().clipBoundingRect().toAlignedRect() & img.rect()
                           : img.rect();
    if (area.isEmpty()) return; // a part that lies on the rulers
    // painted_ keeps DrawReliefPass's count for lastPainted. dye_ is passed only in true colour.
    painted_ = DrawReliefPass(img, w.valueView(), s_,
                              s_.ReliefColouring == ReliefTrueColour ? &dye_ : nullptr, area);
    // The overlays go back over the relief. They paint with their own painter, so the window's
    // canvas steps aside meanwhile and comes back clipped as before.
    c.painter().end();
    DrawMapOverlays(img, w.record(), w.data(), w.look(), &area);
    c.painter().begin(&img);
    // The painter's hint, tile-area clip and area clip are set again, so later painting through
    // the canvas sees the same state as before.
    c.painter().setRenderHint(QPainter::TextAntialiasing, true);
    ClipToTileArea(c, img);
    c.painter().setClipRect(area, Qt::IntersectClip);
}

void ShadedRelief::mapMenu(DrawDiagram& w, MenuEntries& menu) {
    // Enabled only on a pixel layer of a map with Coding.mask. Only then is the data field's name
    // put in front of the label.
    const bool relief = w.pixelLayer() && w.data().Coding.mask;
    menu.set(cmd::MapRelief,
             relief ? w.data().Coding.field(DataName) +
                          Tx(" Shaded Relief (On/Off)", " 阴影渲染 (开/关)")
                    : Tx("Image Shaded Relief (On/Off)", "图像 阴影渲染 (开/关)"),
             relief);
}

} // namespace kv
