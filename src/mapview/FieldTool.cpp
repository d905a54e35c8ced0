#include "mapview/FieldTool.h"

#include "analysis/Values.h"
#include "fieldtools/NoteDialogs.h"
#include "fieldtools/ProfileLine.h"
#include "geo/LatLong.h"
#include "mapview/GpxDoor.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kv {

namespace {

constexpr QRgb kBlue = Rgb(0, 0, 255);
constexpr QRgb kRed = Rgb(255, 0, 0);
constexpr QRgb kBand = Rgb(254, 154, 18);
constexpr QRgb kNoteName = Rgb(90, 90, 90);
constexpr QRgb kPanelGrey = Rgb(192, 192, 192);
// A segment is hovered when one of its pixels is within this horizontal plus vertical distance.
constexpr int kSegmentReach = 3;

QString MessageTitle() {
    return Tx("Message", "消息");
}

bool Editing(int mode) {
    return mode == ModeDistance || mode == ModeArea || mode == ModeSurface || mode == ModeRadius ||
           mode == ModeNote || mode == ModeTrack;
}
bool ReadOnly(int mode) {
    return mode == ModeNoteReadOnly || mode == ModeTrackReadOnly;
}
bool NotesMode(int mode) {
    return mode >= ModeNote && mode <= ModeTrackReadOnly;
}
bool AreaMode(int mode) {
    return mode == ModeArea || mode == ModeSurface;
}

QString ClearQuestion() {
    return Tx("Click Yes, Existing records will be cleared\r\nClick No to cancel.",
              "点击 Yes 键, 当前记录将被清空\r\n点击 No 键, 退出添加新记录");
}

// Values of the colour-coded data at layer pixels, as far as the window has them loaded.
class WindowValues : public LayerValues {
public:
    explicit WindowValues(const DrawDiagram& w) : view_(w.valueView()) {
        const MapRecord& r = w.record();
        ox_ = (long long)(r.firstColumn() - 1) * kTileSide - kRuler;
        oy_ = (long long)(r.firstRow() - 1) * kTileSide - kRuler;
    }
    Sample sample(long long X, long long Y, long long& value) const override {
        const long long x = X - ox_, y = Y - oy_;
        if (x < kRuler + 1 || y < kRuler + 1 || x > view_.geometry.clientRight ||
            y > view_.geometry.clientBottom)
            return NotLoaded;
        return at(int(x), int(y), value) ? Value : NoData;
    }
    void loaded(long long& X0, long long& Y0, long long& X1, long long& Y1) const override {
        X0 = kRuler + 1 + ox_, Y0 = kRuler + 1 + oy_;
        X1 = view_.geometry.clientRight + ox_, Y1 = view_.geometry.clientBottom + oy_;
    }
    // The value under window point (x, y): the MASK sample or the IMPO colour-list value.
    bool at(int x, int y, long long& value) const {
        if (!view_.coding) return false;
        if (view_.coding->mask) {
            const SampleResult s = SampleAt(view_, x, y);
            value = s.value;
            return s.status == 0;
        }
        if (view_.coding->import) {
            const ImportResult s = ImportValueAt(view_, x, y);
            value = s.value;
            return s.status == 0;
        }
        return false;
    }

private:
    ValueView view_;
    long long ox_ = 0, oy_ = 0;
};

} // namespace

// ---- context and geometry -------------------------------------------------------------------

MeasureContext FieldTool::context(const DrawDiagram& w) const {
    return MeasureContextOf(w.data().Layers, w.data().Geo, w.record().Layer,
                            G().LanguageFlag == 1);
}

QPoint FieldTool::windowPoint(const DrawDiagram& w, const Marker& m) const {
    const MapRecord& r = w.record();
    return QPoint(int(m.X - (long long)(r.firstColumn() - 1) * kTileSide + kRuler),
                  int(m.Y - (long long)(r.firstRow() - 1) * kTileSide + kRuler));
}

int FieldTool::hitMarker(const DrawDiagram& w, int x, int y) {
    const int n = store_.count();
    for (int i = 0; i < n; ++i) {
        const QPoint p = windowPoint(w, store_[i]);
        if (std::abs(x - p.x()) <= 2 && std::abs(y - p.y()) <= 2) return selected_ = i;
    }
    return selected_ = -1;
}

int FieldTool::segmentAt(const DrawDiagram& w, int x, int y, bool closing) const {
    const int n = store_.count();
    const int segments = closing ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        const QPoint a = windowPoint(w, store_[i]), b = windowPoint(w, store_[(i + 1) % n]);
        if (x < std::min(a.x(), b.x()) - kSegmentReach ||
            x > std::max(a.x(), b.x()) + kSegmentReach ||
            y < std::min(a.y(), b.y()) - kSegmentReach ||
            y > std::max(a.y(), b.y()) + kSegmentReach)
            continue;
        // Walk the segment's pixels along its longer axis.
        const int dx = b.x() - a.x(), dy = b.y() - a.y();
        const int steps = std::max(std::abs(dx), std::abs(dy));
        for (int k = 0; k <= steps; ++k) {
            const int px = a.x() + (steps ? int(std::lround(double(dx) * k / steps)) : 0);
            const int py = a.y() + (steps ? int(std::lround(double(dy) * k / steps)) : 0);
            if (std::abs(px - x) + std::abs(py - y) <= kSegmentReach) return i;
        }
    }
    return -1;
}

int FieldTool::areaResult(const DrawDiagram& w, AreaResult& out) const {
    const int mode = w.record().ToolCode;
    const WindowValues values(w);
    return AreaAndCapacity(context(w), mode, store_, mode == ModeSurface ? &values : nullptr, out);
}

std::array<QString, 4> FieldTool::panelLines(const DrawDiagram& w, int x, int y, bool live) {
    const MeasureContext c = context(w);
    const int n = store_.count();
    PanelState s;
    s.mode = w.record().ToolCode;
    s.live = live;
    s.referenceLayer = c.groundScale != -1;
    if (n > 0 && x >= 0) {
        const Marker& last = store_[n - 1];
        const MapRecord& r = w.record();
        if (c.groundScale == -1) {
            Marker here;
            here.X = LayerPixelX(w.geoView(), x);
            here.Y = LayerPixelY(w.geoView(), y);
            s.cursorLength = SegmentLength(c, last, here);
        } else {
            Marker here;
            PixelToPositionFields(w.geoView(), x, y, true, here.position);
            s.cursorLength = SegmentLength(c, last, here);
        }
        (void)r;
    }
    AreaResult area;
    if (areaResult(w, area) == 0) s.area = &area;
    return PanelLines(c, store_, s);
}

// ---- drawing --------------------------------------------------------------------------------

void FieldTool::paint(DrawDiagram& w, Canvas& c) {
    // A new back buffer has no rubber band; a picture drawn for the printer leaves the screen's.
    if (&c.image() == &std::as_const(w).backBuffer()) bandShown_ = false;
    const int mode = w.record().ToolCode;
    if (!w.geoLayer()) return;
    if (NotesMode(mode))
        drawNotes(w, c);
    else if (Editing(mode))
        drawFigure(w, c);
    drawHover(w, c);
    if (Editing(mode) && w.toolActive()) drawPanel(w, c, last_.x(), last_.y(), false);
}

bool FieldTool::marksOnPicture(const DrawDiagram& w) const {
    // Figures, notes, hover labels and the panel are drawn on the geo layer only.
    return w.geoLayer() && (w.record().ToolCode != ModeNone || store_.count() > 0);
}

void FieldTool::drawFigure(DrawDiagram& w, Canvas& c) {
    const int mode = w.record().ToolCode;
    const int n = store_.count();
    if (n == 0) return;
    std::vector<QPoint> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        pts.push_back(windowPoint(w, store_[i]));
    c.setInk(Ink::Copy);
    c.setPen(PenStyle::Solid, 1, kBlue);
    if (mode == ModeRadius) {
        if (n == 2) {
            // The circle on the ground whose area the panel gives.
            const double dx = pts[1].x() - pts[0].x(), dy = pts[1].y() - pts[0].y();
            double rx = std::sqrt(dx * dx + dy * dy), ry = rx;
            RadiusInPixels(context(w), store_[0], store_[1], rx, ry);
            const int a = int(rx), b = int(ry);
            c.setNullBrush();
            c.ellipse(pts[0].x() - a, pts[0].y() - b, pts[0].x() + a + 1, pts[0].y() + b + 1);
        }
        // The centre (and the rim point) as squares, so that the first click shows.
    } else if (AreaMode(mode) && n >= 2 && PixelGap(store_[0], store_[n - 1]) < 3) {
        c.polyline(pts);
        return;
    } else if (n >= 2) {
        c.polyline(pts);
    }
    c.setSolidBrush(kRed);
    for (const QPoint& p : pts)
        c.rectangle(p.x() - 2, p.y() - 2, p.x() + 3, p.y() + 3);
}

void FieldTool::drawNotes(DrawDiagram& w, Canvas& c) {
    const int mode = w.record().ToolCode;
    const int n = store_.count();
    if (n == 0) return;
    c.setInk(Ink::Copy);
    std::vector<QPoint> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(windowPoint(w, store_[i]));
    if (mode == ModeTrack || mode == ModeTrackReadOnly) {
        c.setPen(PenStyle::Solid, 1, kRed);
        c.polyline(pts);
    }
    const int right = c.image().width(), bottom = c.image().height();
    c.setFont(FontSpec{QString(), 9});
    c.setTextColor(kNoteName);
    c.setBackground(Rgb(255, 255, 255), true);
    for (int i = 0; i < n; ++i) {
        const QPoint p = pts[size_t(i)];
        if (p.x() - 2 <= kRuler || p.y() - 2 <= kRuler || p.x() + 2 >= right || p.y() + 2 >= bottom)
            continue;
        c.setPen(PenStyle::Solid, 1, kRed);
        c.setSolidBrush(kRed);
        c.rectangle(p.x() - 2, p.y() - 2, p.x() + 3, p.y() + 3);
        c.textOut(p.x() - 2 + 5, p.y() - 2, store_[i].name);
    }
    c.setBackground(Rgb(255, 255, 255), false);
}

void FieldTool::drawPanel(DrawDiagram& w, Canvas& c, int x, int y, bool live) {
    const std::array<QString, 4> lines = panelLines(w, x, y, live);
    const int right = c.image().width();
    const int top = kRuler, bottom = top + 83;
    int left = kRuler;
    if (right - 15 > 500) left = right - (right * 9 - 135) / 20;
    const QRect box(left, top, right - left, bottom - top);
    c.setInk(Ink::Copy);
    c.fillRect(box, kPanelGrey);
    c.raisedBox(box);
    c.sunkenBox(box.adjusted(2, 2, -2, -2));
    c.setFont(FontSpec{QString(), G().LanguageFlag == 1 ? 11 : 12});
    c.setTextColor(Rgb(0, 0, 0));
    c.setBackground(kPanelGrey, false);
    for (int i = 0; i < 4; ++i)
        if (!lines[size_t(i)].isEmpty()) c.textOut(left + 10, top + 4 + 14 * i, lines[size_t(i)]);
}

void FieldTool::drawHover(DrawDiagram& w, Canvas& c) {
    const int n = store_.count();
    const int mode = w.record().ToolCode;
    if (hover_ < 0 || hover_ >= n) return;
    const QPoint a = windowPoint(w, store_[hover_]), b = windowPoint(w, store_[(hover_ + 1) % n]);
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 3, kBand);
    c.line(a.x(), a.y(), b.x(), b.y());
    c.setInk(Ink::Copy);
    QString label;
    switch (mode) {
    case ModeDistance:
        label = Tx("[ Distance ]", "[ 距离 ]");
        break;
    case ModeArea:
        label = Tx("[ Area ]", "[ 面积 ]");
        break;
    case ModeSurface:
        label = Tx("[ Surface capacity ]", "[ 区域地表容积 ]");
        break;
    case ModeTrack:
    case ModeTrackReadOnly:
        label = Tx("Track[ ", "轨迹[ ") + store_[hover_].name + QLatin1String(", ") +
                store_[(hover_ + 1) % n].name + QLatin1String(" ]");
        break;
    default:
        return;
    }
    c.setFont(FontSpec{QString(), 12});
    c.setTextColor(Rgb(0, 0, 0));
    c.setBackground(Rgb(255, 255, 224), true);
    c.textOut((a.x() + b.x()) / 2 + 6, (a.y() + b.y()) / 2 - 18, label);
    c.setBackground(Rgb(255, 255, 255), false);
}

bool FieldTool::bandOpen(const DrawDiagram& w) const {
    const int mode = w.record().ToolCode;
    if (mode != ModeDistance && !AreaMode(mode) && mode != ModeTrack) return false;
    const int n = store_.count();
    if (n == 0 || figure_ == kFigureFinished || (IsFinished(mode, store_) && n > 2)) return false;
    return n <= 2 || PixelGap(store_[n - 1], store_[n - 2]) > 2;
}

void FieldTool::eraseBand(DrawDiagram& w) {
    if (!bandShown_) return;
    Canvas c(w.backBuffer());
    c.setInk(Ink::Xor);
    c.setPen(PenStyle::Solid, 1, kBand);
    c.line(bandFrom_.x(), bandFrom_.y(), bandTo_.x(), bandTo_.y());
    bandShown_ = false;
}

// ---- mouse ----------------------------------------------------------------------------------

bool FieldTool::mouseMove(DrawDiagram& w, int x, int y, bool, bool) {
    last_ = QPoint(x, y);
    const int mode = w.record().ToolCode;
    const int n = store_.count();
    if (ReadOnly(mode) && w.geoLayer()) {
        const int keep = selected_;
        const bool onMarker = hitMarker(w, x, y) >= 0;
        selected_ = keep;
        const int seg = mode == ModeTrackReadOnly && n >= 2 ? segmentAt(w, x, y, false) : -1;
        if (seg != hover_) {
            hover_ = seg;
            w.repaintNow();
        }
        if (seg >= 0) feedProfile(w, seg, x, y);
        if (onMarker) {
            w.setCursor(Qt::PointingHandCursor);
            return true;
        }
        return false;
    }
    if (!w.toolActive()) return false;
    if (bandOpen(w) || (mode == ModeRadius && n == 1)) {
        eraseBand(w);
        if (!w.backBuffer().isNull()) {
            Canvas c(w.backBuffer());
            drawPanel(w, c, x, y, true);
            if (mode != ModeRadius) {
                bandFrom_ = windowPoint(w, store_[n - 1]);
                bandTo_ = QPoint(x, y);
                c.setInk(Ink::Xor);
                c.setPen(PenStyle::Solid, 1, kBand);
                c.line(bandFrom_.x(), bandFrom_.y(), bandTo_.x(), bandTo_.y());
                bandShown_ = true;
            }
        }
        w.update();
    }
    const bool figureDone = IsFinished(mode, store_) && n >= 2 &&
                            (mode == ModeDistance || AreaMode(mode) || mode == ModeTrack);
    const int seg = figureDone ? segmentAt(w, x, y, AreaMode(mode)) : -1;
    if (seg != hover_) {
        hover_ = seg;
        w.repaintNow();
    }
    if (seg >= 0) feedProfile(w, seg, x, y);
    return false;
}

void FieldTool::mouseLeave(DrawDiagram& w) {
    if (!bandShown_) return;
    eraseBand(w);
    w.update();
}

void FieldTool::feedProfile(DrawDiagram& w, int segment, int x, int y) {
    ProfileSink* sink = w.profileSink();
    if (!sink || !sink->acceptsSamples()) return;
    const int n = store_.count();
    const QPoint a = windowPoint(w, store_[segment]), b = windowPoint(w, store_[(segment + 1) % n]);
    if (fedSegment_ != segment) {
        const WindowValues values(w);
        const GeoView geo = w.geoView();
        ProfileReaders read;
        read.value = [&values](int px, int py, long long& v) { return values.at(px, py, v); };
        read.place = [&geo](int px, int py) {
            return QLatin1Char(' ') + PixelToPositionLine(geo, px, py);
        };
        feed_ = SampleProfile(a, b, read);
        const ColorCodingSet& coding = w.data().Coding;
        feed_.yTitle = coding.field(DataName) + QLatin1String(" (") + coding.field(DataUnit) +
                       QLatin1Char(')');
        feed_.xSource = w.data().MapName;
        feed_.lineKind = w.record().ToolCode;
        const MeasureContext c = context(w);
        feed_.lengthKm = SegmentLength(c, store_[segment], store_[(segment + 1) % n]);
        feed_.groundStep = ProfileGroundStep(c, store_[segment], store_[(segment + 1) % n]);
        feed_.verticalFactor = w.data().Layers.capacityFactor.toDouble();
        fedSegment_ = segment;
    }
    ProfileFeed copy = feed_;
    copy.currentSample = NearestProfileSample(a, b, QPoint(x, y));
    sink->deliverSamples(std::move(copy));
}

bool FieldTool::leftButtonUp(DrawDiagram& w, int x, int y) {
    const int mode = w.record().ToolCode;
    if (ReadOnly(mode) && w.geoLayer()) {
        const int hit = hitMarker(w, x, y);
        if (hit < 0) return false;
        editMarker(w, hit);
        return true;
    }
    if (!w.toolActive()) return false;
    if (x <= kRuler || y <= kRuler) return true;
    if (pending_ > 0) return true; // the release that follows a double click
    fillScratch(w, x, y);
    startTimer(w, clickTimer_, cmd::TimerMarkerClick);
    return true;
}

bool FieldTool::leftButtonDoubleClick(DrawDiagram& w, int x, int y) {
    if (!w.toolActive()) return false;
    if (x <= kRuler || y <= kRuler) return true;
    if (clickTimer_) clickTimer_->stop();
    ++pending_;
    fillScratch(w, x, y);
    handleClick(w, true);
    startTimer(w, doubleTimer_, cmd::TimerMarkerDoubleClick);
    return true;
}

bool FieldTool::timer(DrawDiagram& w, int id) {
    if (id == cmd::TimerMarkerClick) {
        if (clickTimer_) clickTimer_->stop();
        if (pending_ == 0 && w.toolActive()) handleClick(w, false);
        return true;
    }
    if (id == cmd::TimerMarkerDoubleClick) {
        if (doubleTimer_) doubleTimer_->stop();
        pending_ = 0;
        return true;
    }
    return false;
}

void FieldTool::startTimer(DrawDiagram& w, QTimer*& t, int id) {
    if (!t) {
        t = new QTimer(&w);
        t->setSingleShot(true);
        DrawDiagram* window = &w;
        QObject::connect(t, &QTimer::timeout, &w, [window, id] { window->onTimer(id); });
    }
    t->start(QApplication::doubleClickInterval() + 2);
}

void FieldTool::fillScratch(DrawDiagram& w, int x, int y) {
    Marker& s = store_.scratch();
    s = Marker{};
    const GeoView geo = w.geoView();
    s.X = LayerPixelX(geo, x);
    s.Y = LayerPixelY(geo, y);
    s.layer = w.record().Layer;
    PixelToPositionFields(geo, x, y, true, s.position);
    click_ = QPoint(x, y);
}

// ---- the click handling ---------------------------------------------------------------------

void FieldTool::handleClick(DrawDiagram& w, bool terminal) {
    const int mode = w.record().ToolCode;
    int n = store_.count();
    if (mode == ModeNote || mode == ModeTrack) {
        const int hit = hitMarker(w, click_.x(), click_.y());
        if (hit >= 0) {
            editMarker(w, hit);
            n = store_.count();
            if (n >= 3)
                figure_ =
                    PixelGap(store_[n - 1], store_[n - 2]) > 2 ? kFigureOpen : kFigureFinished;
            w.repaintNow();
            return;
        }
    }
    bool finished = false;
    if (mode == ModeRadius)
        finished = n == 2;
    else if (AreaMode(mode))
        finished = n > 2 && PixelGap(store_[0], store_[n - 1]) < 3;
    else
        finished = n > 2 && PixelGap(store_[n - 1], store_[n - 2]) < 3;
    if (finished) {
        if (AskYesNo(MessageTitle(), ClearQuestion()) != 1) return;
        const Marker keep = store_.scratch();
        store_.clear();
        store_.scratch() = keep;
        figure_ = 0;
        hover_ = -1;
        n = 0;
    }
    const bool twice = terminal && mode != ModeRadius;
    if (n + (twice ? 2 : 1) > kMarkerCapacity) {
        if (AskYesNo(
                MessageTitle(),
                Tx("Exceeding marker storage capacity;\r\nnew entry will clear buffer.\r\nClick "
                   "No to cancel new entry.",
                   "记录存储空间已满; 添加新记录将清除原记录\r\n点击 No 键, 退出添加新记录")) != 1)
            return;
        const Marker keep = store_.scratch();
        store_.clear();
        store_.scratch() = keep;
        figure_ = 0;
        n = 0;
    }
    const int k = n;
    if (mode == ModeNote || mode == ModeTrack) {
        editNewMarker(w, k, twice);
    } else {
        store_[k] = store_.scratch();
        store_[k].inUse = true;
        if (twice) {
            store_[k + 1] = AreaMode(mode) ? store_[0] : store_[k];
            store_[k + 1].terminalCopy = true;
            figure_ = kFigureFinished;
            hover_ = -1;
        } else {
            figure_ = kFigureOpen;
        }
    }
    fedSegment_ = -1;
    w.repaintNow();
}

void FieldTool::editMarker(DrawDiagram& w, int index) {
    const int mode = w.record().ToolCode;
    Marker& m = store_[index];
    NoteDialogModel model;
    model.existing = true;
    model.readOnly = ReadOnly(mode);
    model.name = m.name;
    model.link = m.picture == QLatin1String("NULL") ? QString() : m.picture;
    model.text = m.text == QLatin1String("NULL") ? QString() : DecodeNoteText(m.text);
    switch (RunNoteDialog(model, &w)) {
    case NoteDialogModel::Ok:
        m.name = model.name;
        m.picture = model.link.isEmpty() ? QStringLiteral("NULL") : model.link;
        m.text = model.text.isEmpty() ? QStringLiteral("NULL") : EncodeNoteText(model.text);
        changed_ = true;
        break;
    case NoteDialogModel::Delete:
        store_.remove(index);
        selected_ = -1;
        hover_ = -1;
        changed_ = true;
        break;
    case NoteDialogModel::Cancel:
        break;
    }
}

bool FieldTool::editNewMarker(DrawDiagram& w, int k, bool terminal) {
    NoteDialogModel model;
    model.name = QString::number(k + 1);
    selected_ = -1;
    if (RunNoteDialog(model, &w) != NoteDialogModel::Ok) return false;
    if (store_.firstFree() < 0 || store_.firstFree() != k) {
        ShowMessage(MessageTitle(),
                    Tx("There is no further buffer available", "没有找到进一步存储空间"));
        return false;
    }
    Marker m = store_.scratch();
    m.name = model.name.isEmpty() ? QString::number(k + 1) : model.name;
    m.picture = model.link.isEmpty() ? QStringLiteral("NULL") : model.link;
    m.text = model.text.isEmpty() ? QStringLiteral("NULL") : EncodeNoteText(model.text);
    m.inUse = true;
    store_[k] = m;
    if (terminal && k + 1 < kMarkerCapacity) {
        store_[k + 1] = m;
        store_[k + 1].terminalCopy = true;
        figure_ = kFigureFinished;
        hover_ = -1;
    } else {
        figure_ = kFigureOpen;
    }
    changed_ = true;
    return true;
}

// ---- commands -------------------------------------------------------------------------------

bool FieldTool::command(DrawDiagram& w, int id) {
    const bool measure = w.geoLayer() && w.data().Layers.hasGroundScale();
    switch (id) {
    case cmd::ToolsDistance:
        if (measure) selectTool(w, ModeDistance);
        return true;
    case cmd::ToolsArea:
        if (measure) selectTool(w, ModeArea);
        return true;
    case cmd::ToolsSurface:
        if (measure) selectTool(w, ModeSurface);
        return true;
    case cmd::ToolsRadius:
        if (measure) selectTool(w, ModeRadius);
        return true;
    case cmd::ToolsExitMeasure:
    case cmd::ToolsExitNote:
        selectTool(w, ModeNone);
        return true;
    case cmd::ToolsSetNote:
        selectTool(w, ModeNote);
        return true;
    case cmd::ToolsSetTrack:
        selectTool(w, ModeTrack);
        return true;
    case cmd::ToolsSaveNote:
        saveNotes(w, false);
        return true;
    case cmd::ToolsSaveAs:
        saveNotes(w, true);
        return true;
    case cmd::ToolsOpenNote:
        openNotes(w);
        return true;
    case cmd::ToolsExportGpx:
        ExportGpx(w, *this);
        return true;
    case cmd::ToolsImportGpx:
        ImportGpx(w, *this);
        return true;
    default:
        return false;
    }
}

int FieldTool::askSaveChanges() {
    if (!changed_) return 0;
    return AskYesNo(MessageTitle(),
                    Tx("The Note/Track has changed.\r\nDo you want to save the changes?",
                       "当前 笔记/轨迹 曾被改动.\r\n你是否要保存改动?")) == 1
               ? 1
               : 0;
}

int FieldTool::selectTool(DrawDiagram& w, int mode) {
    MapRecord& r = w.record();
    if (mode != ModeNone && store_.firstFree() != 0 &&
        (r.ToolCode == ModeNote || r.ToolCode == ModeTrack)) {
        if (askSaveChanges() == 1) {
            saveNotes(w, false);
            return -1;
        }
        if (AskYesNo(MessageTitle(),
                     Tx("Existing Notes/Track will be cleared\r\nClick No to cancel.",
                        "当前 笔记/轨迹 标识将清空\r\n点击 No 键, 退出添加新记录")) != 1)
            return -1;
        store_.clear();
    }
    if (mode == ModeSurface && !w.data().Layers.hasElevation()) {
        r.ToolCode = ModeNone;
        ShowMessage(MessageTitle(), Tx("Current Map do not have elevation data, surveying its not "
                                       "available.",
                                       "当前地图没有高程数据, 不支持测算功能."));
        return -1;
    }
    if ((mode == ModeNote || mode == ModeTrack) && !w.geoLayer()) {
        r.ToolCode = ModeNone;
        ShowMessage(MessageTitle(), Tx("Current Map does not have Latitude//Longitude data, "
                                       "Note/Track can not be set.",
                                       "当前地图没有经纬度数据, 不支持设置 笔记//轨迹 功能."));
        return -1;
    }
    if (mode == ModeNone && askSaveChanges() == 1) {
        saveNotes(w, false);
        return -1;
    }
    r.ToolCode = mode;
    figure_ = 0;
    hover_ = -1;
    fedSegment_ = -1;
    notePath_.clear();
    clearNotes();
    if (mode == ModeNone) w.unsetCursor();
    w.repaintNow();
    return 0;
}

void FieldTool::showImported(DrawDiagram& w, int mode) {
    w.record().ToolCode = mode;
    figure_ = 0;
    hover_ = -1;
    fedSegment_ = -1;
    selected_ = -1;
    notePath_.clear();
    changed_ = true;
    w.repaintNow();
}

void FieldTool::clearNotes() {
    store_.clear();
    changed_ = false;
    selected_ = -1;
}

// ---- files ----------------------------------------------------------------------------------

int FieldTool::saveNotes(DrawDiagram& w, bool saveAs) {
    const int mode = w.record().ToolCode;
    const QString none =
        Tx("Current Map does not have Note or Track data.", "当前地图没有 笔记 或 轨迹 数据, ");
    if (store_.count() == 0) {
        ShowMessage(MessageTitle(), none);
        return -1;
    }
    if (ReadOnly(mode)) {
        ShowMessage(MessageTitle(),
                    Tx("Current Note/Track is read only.", "当前 笔记/轨迹 为只读数据, "));
        return -1;
    }
    if (mode != ModeNote && mode != ModeTrack) {
        ShowMessage(MessageTitle(), none);
        return -1;
    }
    QString path = notePath_;
    if (saveAs || path.isEmpty()) {
        path = Dialogs().chooseSaveFile(Tx("Save Note/Track", "保存 笔记/轨迹"),
                                        QStringLiteral("VurIdev file (*.mnt)"));
        if (path.isEmpty()) return -1;
    }
    if (!path.contains(QLatin1String(".mnt"))) path += QLatin1String(".mnt");
    return writeNoteFile(w, path);
}

int FieldTool::writeNoteFile(DrawDiagram& w, const QString& path) {
    const NoteKind kind = w.record().ToolCode == ModeNote ? NoteKind::Note : NoteKind::Track;
    const QByteArray bytes = NoteFileBytes(kind, MarkersToSave(store_));
    QSaveFile file(path);
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        const QString why = file.errorString();
        file.cancelWriting();
        ShowMessage(Tx("Error Message", "错误信息"),
                    Tx("The Note/Track file could not be written: ", "笔记/轨迹 文件无法写入: ") +
                        path + QLatin1String(" (") + why + QLatin1Char(')'));
        return -1;
    }
    notePath_ = path;
    changed_ = false;
    return 0;
}

int FieldTool::openNotes(DrawDiagram& w) {
    if (askSaveChanges() == 1) {
        saveNotes(w, false);
        return -1;
    }
    const QString path = Dialogs().chooseOpenFile(Tx("Open Note/Track File", "打开 笔记/轨迹 文件"),
                                                  QStringLiteral("VurIdev file (*.MNT *.mnt)"));
    if (path.isEmpty()) return -1;
    OpenModeModel mode;
    if (!RunOpenModeDialog(mode, &w)) return -1;
    return loadNoteFile(w, path, mode.mode);
}

int FieldTool::loadNoteFile(DrawDiagram& w, const QString& path, QChar openMode) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMessage(Tx("Error Message", "错误信息"),
                    Tx("The Note/Track file could not be read: ", "笔记/轨迹 文件无法读取: ") +
                        path);
        return -1;
    }
    if (f.size() > kNoteFileLimit) {
        ShowMessage(MessageTitle(), Tx("The file is too large for a Note/Track file: ",
                                       "文件太大, 不是 笔记/轨迹 文件: ") +
                                        path);
        return -1;
    }
    const NoteFileContent content = ParseNoteFile(f.read(kNoteFileLimit + 1));
    if (content.status == NoteReadStatus::NoBody) {
        ShowMessage(MessageTitle(),
                    Tx("The Note/Track file holds no records: it ends before its BEGIN line: ",
                       "笔记/轨迹 文件没有记录: 文件在 BEGIN 行之前结束: ") +
                        path);
        return -1;
    }
    if (content.status != NoteReadStatus::Ok) {
        ShowMessage(MessageTitle(),
                    Tx("The file is not a Note/Track file: ", "文件不是 笔记/轨迹 文件: ") + path);
        return -1;
    }
    const bool track = content.kind == NoteKind::Track;
    // A damaged or cut file is shown as far as it could be read, never written over.
    const bool readOnly = openMode != u'U' || content.malformedLine > 0 || content.cut;
    MapRecord& r = w.record();
    clearNotes();
    openMode_ = openMode == u'U' ? u'U' : u'R';
    r.ToolCode = track ? (readOnly ? ModeTrackReadOnly : ModeTrack)
                       : (readOnly ? ModeNoteReadOnly : ModeNote);
    figure_ = 0;
    hover_ = -1;
    fedSegment_ = -1;
    notePath_ = path;
    int loaded = 0;
    {
        MessageBatch batch; // one message for every position outside the referenced area
        for (const NoteLine& line : content.lines) {
            const int k = store_.firstFree();
            if (k < 0) break;
            w.setTarget(TargetFromSlots(line.position));
            QString xs, ys;
            PositionToPixel(w.geoView(), xs, ys);
            if (xs.isEmpty() || ys.isEmpty() || xs.size() > 6 || ys.size() > 6) continue;
            const long long X = xs.toLongLong(), Y = ys.toLongLong();
            if (X <= 15 || Y <= 15) continue;
            Marker& m = store_[k];
            m.X = X;
            m.Y = Y;
            TakeNoteLine(m, line);
            ++loaded;
        }
    }
    if (content.cut) {
        QString text = Tx("The Note/Track file was cut short (it ends without its END line): "
                          "%1 records were read",
                          "笔记/轨迹 文件不完整 (没有 END 行): 读入了 %1 个记录")
                           .arg(loaded);
        if (content.declaredRecords > loaded)
            text += Tx(" of the %1 it names", " (文件记载 %1 个)").arg(content.declaredRecords);
        text += Tx("; the file is opened read only.", "; 文件以只读方式打开.");
        ShowMessage(MessageTitle(), text);
    } else if (loaded < content.bodyLines) {
        QString text = Tx("%1 of %2 records of the Note/Track file were loaded.",
                          "笔记/轨迹 文件的 %2 个记录中载入了 %1 个.")
                           .arg(loaded)
                           .arg(content.bodyLines);
        if (content.malformedLine > 0)
            text += Tx("\r\nRecord %1 is damaged; the file is opened read only.",
                       "\r\n第 %1 个记录已损坏; 文件以只读方式打开.")
                        .arg(content.malformedLine);
        ShowMessage(MessageTitle(), text);
    }
    w.repaintNow();
    return 0;
}

QStringList FieldTool::noteNames(const DrawDiagram& w) const {
    QStringList names;
    if (!NotesMode(w.record().ToolCode)) return names;
    for (int i = 0; i < store_.count(); ++i) {
        const QString& name = store_[i].name;
        if (!name.isEmpty() && name != QLatin1String("NULL") && !store_[i].terminalCopy)
            names << name;
    }
    return names;
}

int FieldTool::locateNote(DrawDiagram& w, const QString& name) {
    for (int i = 0; i < store_.count(); ++i) {
        const Marker& m = store_[i];
        if (m.name != name) continue;
        w.apply(Centre(w.record(), GoToTarget{w.record().Layer, m.row(), m.column()}));
        w.repaintNow();
        return 0;
    }
    ShowMessage(MessageTitle(), Tx("The target was not found", "没有找到目标"));
    return -1;
}

void FieldTool::viewChanged(DrawDiagram&) {
    bandShown_ = false;
    fedSegment_ = -1;
}

} // namespace kv
