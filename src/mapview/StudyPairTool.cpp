#include "mapview/StudyPairTool.h"

#include <algorithm>

#include "mapview/MapWindow.h"
#include "platform/FrameLink.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace kv {

StudyPairTool::~StudyPairTool() {
    QObject::disconnect(watch_);
    // Linked, or made and not yet linked: either way the study closes with its map. A request
    // the frame has not come to yet finds its owner gone and makes nothing.
    StudyWindow* s = study_ ? study_.data() : ticket_ ? FindStudyWindow(ticket_) : nullptr;
    if (s) PostToWindow(s, kind_->ownerClosing, ticket_);
}

QString StudyPairTool::name() const {
    return QString::fromLatin1(kind_->name) + QStringLiteral(" pairing");
}

bool StudyPairTool::mapFits(const DrawDiagram& w) {
    const QMdiSubWindow* sub = FrameOf(&w);
    const QSize client = MdiClientSize(&w);
    if (!sub || client.isEmpty()) return false;
    return sub->width() <= client.width() && sub->height() <= client.height();
}

void StudyPairTool::restoreMap(DrawDiagram& w) {
    QMdiSubWindow* sub = FrameOf(&w);
    if (!sub) return;
    if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
    sub->move(0, 0);
    // A window larger than the client (the client shrank after it was placed) is made to fit,
    // or the study would be refused again at every try.
    const QSize client = MdiClientSize(&w);
    if (!client.isEmpty())
        sub->resize(std::min(sub->width(), client.width()), std::min(sub->height(), client.height()));
}

bool StudyPairTool::request(DrawDiagram& w, std::function<StudyWindow*(const StudyRequest&)> make) {
    FrameLink* frame = Frame();
    if (requested() || !frame || !make) return false;
    StudyRequest r;
    r.kind = kind_;
    r.owner = &w;
    r.make = std::move(make);
    ticket_ = FileStudyRequest(std::move(r));
    linked_ = false;
    frame->postFrameCommand(kind_->open, ticket_);
    place_ = SplitForStudy(FrameOf(&w), *kind_);
    w.setFocus();
    return true;
}

bool StudyPairTool::postedCommand(DrawDiagram& w, int id, long long param) {
    if (id != kind_->linked && id != kind_->closed) return false;
    if (param != ticket_ || ticket_ == 0) return true; // an earlier pairing's news
    if (id == kind_->closed) {
        forget(w);
        w.repaintNow();
        return true;
    }
    StudyWindow* s = FindStudyWindow(ticket_);
    if (!s) {
        forget(w); // gone before its news arrived
        return true;
    }
    study_ = s;
    linked_ = true;
    // A study that goes without its closing command reaching us (its news is posted) must not
    // stay linked for a moment longer: whatever the map hands it would reach a dead window.
    DrawDiagram* window = &w;
    watch_ = QObject::connect(s, &QObject::destroyed, &w, [this, window] { forget(*window); });
    onLinked(w, *s);
    return true;
}

void StudyPairTool::forget(DrawDiagram& w) {
    QObject::disconnect(watch_);
    const bool wasLinked = linked_;
    // The map has its place back once its study has gone.
    if (ticket_ != 0) GiveBackPlace(FrameOf(&w), place_);
    place_ = {};
    ticket_ = 0;
    linked_ = false;
    study_ = nullptr;
    if (wasLinked) onUnlinked(w);
}

} // namespace kv
