/*
 * Pairs a map child window with a study window (line profile or 3D) through numbered tickets. The
 * requester files a StudyRequest and gets a ticket. TakeStudyRequest hands the request out once,
 * and the StudyWindow made for it records itself under that ticket so FindStudyWindow can reach
 * it. After its kind's delay the study places itself, tells its owner it is linked and gives the
 * focus back to the owner. When it goes it tells the owner it closed, and the owner's closing
 * command closes it. SplitForStudy shrinks the map to make room, and GiveBackPlace restores it if
 * the user has not moved it since.
 */
#include "platform/StudyPairing.h"

#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/FrameLink.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <map>

namespace kv {
namespace {

// A filed request. taken marks that it was already handed out; window follows the study made for
// it and turns null when that window is destroyed.
struct Filed {
    StudyRequest request;
    bool taken = false;
    QPointer<StudyWindow> window;
};

// Keyed by ticket. An entry leaves when its study is destroyed, or when it is taken after its
// owner has gone.
std::map<long long, Filed>& file() {
    static std::map<long long, Filed> f;
    return f;
}
// Tickets start at 1 and only grow, so no filed request has ticket 0.
long long g_lastTicket = 0;

// Profile layout: the map keeps the top three quarters and the study gets the rest, one pixel
// lower. For an 800x600 client the map is {0,0,800,450} and the study is {0,451,800,149}.
QRect profileMap(QSize c) {
    return {0, 0, c.width(), std::max(0, c.height() / 4 * 3)};
}
QRect profileStudy(QSize c) {
    const int a = std::max(0, c.height() / 4 * 3);
    return {0, a + 1, c.width(), std::max(0, c.height() - a - 1)};
}
// 3D layout: two halves with one pixel between them. For a width of 801 the map is 400 wide, and
// the study starts at 401 and is 399 wide.
QRect threeDMap(QSize c) {
    return {0, 0, c.width() / 2, std::max(0, c.height())};
}
QRect threeDStudy(QSize c) {
    return {c.width() / 2 + 1, 0, std::max(0, c.width() / 2 - 1), std::max(0, c.height())};
}
// Inset 10 pixels at the top left; the width and height are the client's less 10, held at 0 or
// more.
QRect studyCreate(QSize c) {
    return {10, 10, std::max(0, c.width() - 10), std::max(0, c.height() - 10)};
}

} // namespace

const StudyKind& ProfileStudy() {
    static const StudyKind k{"line profile",
                             cmd::OpenProfile,
                             cmd::ProfileLinked,
                             cmd::ProfileClosed,
                             cmd::ProfileOwnerClosing,
                             cmd::TimerProfilePlace,
                             20,
                             profileMap,
                             studyCreate,
                             profileStudy};
    return k;
}

const StudyKind& ThreeDStudy() {
    static const StudyKind k{"3D study",
                             cmd::Open3D,
                             cmd::ThreeDLinked,
                             cmd::ThreeDClosed,
                             cmd::ThreeDOwnerClosing,
                             cmd::TimerThreeDPlace,
                             40,
                             threeDMap,
                             studyCreate,
                             threeDStudy};
    return k;
}

long long FileStudyRequest(StudyRequest request) {
    // Pre-increment makes the first ticket 1. The ticket is also stored in the request, which the
    // study window later uses to find its entry.
    const long long ticket = ++g_lastTicket;
    request.ticket = ticket;
    file()[ticket].request = std::move(request);
    return ticket;
}

StudyRequest TakeStudyRequest(long long ticket) {
    auto it = file().find(ticket);
    // An unknown or already taken ticket gives an empty request, so each request is made at most
    // once.
    if (it == file().end() || it->second.taken) return {};
    it->second.taken = true;
    StudyRequest r = it->second.request;
    // The filed copy lets go of its make function; the entry stays only so the window made for it
    // can be linked.
    it->second.request.make = nullptr;
    // The owner went before the frame came to the request: nothing will be made for it.
    if (!r.owner) file().erase(it);
    return r;
}

StudyWindow* FindStudyWindow(long long ticket) {
    auto it = file().find(ticket);
    // Null when the ticket is unknown or its window was already destroyed, because the QPointer
    // has cleared.
    return it == file().end() ? nullptr : it->second.window.data();
}

// Queued, so the command runs later from the receiver's event loop and not inside the caller's
// call. The QPointer is checked again at that point, since the window may be gone by then.
void PostToWindow(QPointer<ChildWindow> to, int id, long long param) {
    if (!to) return;
    QMetaObject::invokeMethod(
        to.data(),
        [to, id, param] {
            if (to) to->onCommand(id, param);
        },
        Qt::QueuedConnection);
}

MapPlace SplitForStudy(QMdiSubWindow* sub, const StudyKind& kind) {
    MapPlace place;
    // Without a sub-window or an MDI area nothing is taken, and GiveBackPlace then does nothing.
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return place;
    place.taken = true;
    place.maximised = sub->isMaximized();
    // The window is shown normal first, so that geometry() gives the normal rectangle that is
    // saved in before.
    if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
    place.before = sub->geometry();
    place.client = area->viewport()->size();
    place.given = kind.mapPlace(place.client);
    sub->setGeometry(place.given);
    return place;
}

void GiveBackPlace(QMdiSubWindow* sub, const MapPlace& place) {
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!place.taken || !area) return;
    // The user has moved, resized, minimised or maximised the map since it was split, so that
    // choice is left alone.
    if (sub->isMinimized() || sub->isMaximized() || sub->geometry() != place.given) return;
    if (place.maximised) {
        sub->showMaximized();
        return;
    }
    const QSize client = area->viewport()->size();
    // A map that filled the old client area is stretched to the current one; otherwise its old
    // rectangle comes back. Example: before {0,0,800,600} with an 800x600 client counts as filled,
    // so with a client now 1000x700 it becomes {0,0,1000,700}.
    const bool filled = place.before == QRect(QPoint(0, 0), place.client);
    sub->setGeometry(filled ? QRect(QPoint(0, 0), client) : place.before);
}

// Null when the child's parent is not a QMdiSubWindow.
QMdiSubWindow* FrameOf(const QWidget* child) {
    return child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
}

QSize MdiClientSize(const QWidget* child) {
    QMdiSubWindow* sub = FrameOf(child);
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    // An empty QSize when the child is not in an MDI area.
    return area ? area->viewport()->size() : QSize();
}

// ---- the study side ------------------------------------------------------------------------

StudyWindow::StudyWindow(const StudyRequest& request, bool startTimer, QWidget* parent)
    : ChildWindow(parent), kind_(request.kind ? request.kind : &ProfileStudy()),
      ticket_(request.ticket), owner_(request.owner) {
    // Links this window to its filed request, so FindStudyWindow and the destructor can find it. A
    // request without a kind gives a profile study.
    auto it = file().find(ticket_);
    if (it != file().end()) it->second.window = this;
    // Taken back by the single decrement in farewell.
    ++G().OpenWindowCount;
    if (startTimer) {
        QPointer<StudyWindow> self(this);
        const int id = kind_->placeTimer;
        // The QPointer skips the call if the window is destroyed before the timer fires.
        QTimer::singleShot(kind_->placeDelayMs, this, [self, id] {
            if (self) self->onTimer(id);
        });
    }
}

StudyWindow::~StudyWindow() {
    // farewell does its work once, even when queryEndSession has already called it.
    farewell();
    auto it = file().find(ticket_);
    // The entry is erased only when it names this window or no window; an entry now linked to
    // another window is kept.
    if (it != file().end() && (it->second.window == this || !it->second.window)) file().erase(it);
}

void StudyWindow::onCommand(int id, long long param) {
    // Only the closing command for this study's own ticket counts. owner_ is cleared first, so
    // farewell posts no closed command back to the owner that is closing.
    if (id == kind_->ownerClosing && param == ticket_) {
        owner_ = nullptr;
        closeStudy();
    }
}

void StudyWindow::onTimer(int id) {
    // placed_ makes the placement happen only once.
    if (id != kind_->placeTimer || placed_) return;
    placed_ = true;
    if (QMdiSubWindow* sub = FrameOf(this)) {
        const QSize client = MdiClientSize(this);
        if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
        sub->setGeometry(kind_->studyPlace(client));
    }
    // With no owner left, nobody is told of the link and the focus stays where it is.
    if (!owner_) return;
    PostToWindow(owner_, kind_->linked, ticket_);
    // The map keeps the focus: the user goes on drawing there.
    QPointer<ChildWindow> owner = owner_;
    // Queued, so it runs after this timer callback returns; the guard skips it if the owner was
    // destroyed meanwhile.
    QMetaObject::invokeMethod(
        owner.data(),
        [owner] {
            if (!owner) return;
            if (QMdiSubWindow* sub = FrameOf(owner); sub && sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
            owner->setFocus();
        },
        Qt::QueuedConnection);
}

bool StudyWindow::queryEndSession() {
    // farewell's gone_ flag makes the destructor's later call do nothing.
    farewell();
    return true;
}

void StudyWindow::farewell() {
    if (gone_) return;
    gone_ = true;
    // The count is never taken below zero.
    if (G().OpenWindowCount > 0) --G().OpenWindowCount;
    PostToWindow(owner_, kind_->closed, ticket_);
    owner_ = nullptr;
    if (Frame()) {
        // The lambda captures nothing, so it runs from the event loop even after this window is
        // destroyed, and refreshes only if a frame still exists then.
        QTimer::singleShot(0, [] {
            if (FrameLink* f = Frame()) f->refreshToolbar();
        });
    }
}

void StudyWindow::closeStudy() {
    // Closing the sub-window also removes the frame around the study; a study not inside one
    // closes itself.
    if (QMdiSubWindow* sub = FrameOf(this))
        sub->close();
    else
        close();
}

} // namespace kv
