// Pairing a map window with a study window (the line profile, the 3D study).
//
// A study window studies the data of one map window, its owner, and lives beside it in the MDI
// client: the map takes one part of the client, the study the rest. The pair is made and ended
// by commands, and commands are posted, so either side may be gone when one arrives. This is
// how the two sides stay consistent:
//
//   map side (StudyPairTool, mapview/)          frame (OpenStudyWindow, app/)     study side
//   ---------------------------------          -----------------------------     ----------
//   FileStudyRequest(owner, make) -> ticket
//   splits the client, posts kind.open(ticket)  -> TakeStudyRequest(ticket);
//                                                  owner gone: nothing is made;
//                                                  else make(request), MDI child  StudyWindow
//                                                  at its first place              one-shot timer:
//                                                                                  moves to its
//                                                                                  part,
//   <- kind.linked(ticket): records the study  <------------------------------------ posts linked,
//                                                                                  gives the owner
//                                                                                  the focus
//   <- kind.closed(ticket): forgets the study  <------------- closing (close box, Exit, or below)
//   destroyed: posts kind.ownerClosing -------------------------------------------> forgets the
//                                                                                  owner, closes
//
// The ticket is the only thing a command carries (never a pointer). Each side holds the other
// through a QPointer and looks the other up by ticket (FindStudyWindow), so a command that
// arrives after a window is gone finds nothing and does nothing, and a command of an earlier
// pairing (an older ticket) does not end a newer one.
#pragma once

#include "platform/ChildWindow.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

class QMdiSubWindow;

namespace kv {

class StudyWindow;

// What differs between the kinds of study window: the commands of the pairing, how long the
// study waits before it moves to its part of the client, and how the client is split.
struct StudyKind {
    const char* name; // "line profile", "3D study" (diagnostics)
    int open;         // to the frame: create the study window for the ticket
    int linked;       // study -> owner: the study window exists
    int closed;       // study -> owner: the study window is gone
    int ownerClosing; // owner -> study: the map window is closing
    int placeTimer;   // timer id of the study's one-shot placement
    int placeDelayMs; // and its delay
    // Parts of an MDI client of the given size: where the map goes when it asks for the study,
    // where the frame first puts the study, and where the study moves when its timer fires.
    QRect (*mapPlace)(QSize client);
    QRect (*createPlace)(QSize client);
    QRect (*studyPlace)(QSize client);
};

// The line profile: the map over the top three quarters of the client, the profile under it.
const StudyKind& ProfileStudy();
// The 3D study: the map on the left half, the study on the right half.
const StudyKind& ThreeDStudy();

// A study window asked for by a map window: the owner travels with the request.
struct StudyRequest {
    const StudyKind* kind = nullptr;
    QPointer<ChildWindow> owner;
    // Makes the study window (not yet placed). The request it gets carries the ticket.
    std::function<StudyWindow*(const StudyRequest&)> make;
    long long ticket = 0;
};

// Files a request and returns its ticket (> 0), which the caller posts with kind->open.
long long FileStudyRequest(StudyRequest request);
// Takes the request of a ticket out of the file (each ticket is taken once). A ticket never
// filed, or taken already, gives a request without a kind.
StudyRequest TakeStudyRequest(long long ticket);
// The study window made for a ticket, while it exists.
StudyWindow* FindStudyWindow(long long ticket);

// Posts a command to a window; it is dropped when the window is gone before it arrives.
void PostToWindow(QPointer<ChildWindow> to, int id, long long param = 0);

// The place a map window gave up to its study, kept to give it back when the study goes.
struct MapPlace {
    bool taken = false;     // the map was moved to its part of the client
    bool maximised = false; // it was maximised before
    QRect before;           // its normal geometry before
    QSize client;           // the size of the client then
    QRect given;            // the part of the client it was given
};
// Moves the map window framed by `sub` to kind.mapPlace of its client (a minimised or maximised
// map becomes a normal window first) and returns where it was. Nothing (taken false) without
// a frame or a client.
MapPlace SplitForStudy(QMdiSubWindow* sub, const StudyKind& kind);
// The study has gone: the map goes back where it was, maximised again if it was; a map that
// filled the client fills it again at the client's size now. A map the user moved, resized,
// minimised or maximised meanwhile stays as the user left it.
void GiveBackPlace(QMdiSubWindow* sub, const MapPlace& place);

// The MDI sub-window that frames a child window, or null.
QMdiSubWindow* FrameOf(const QWidget* child);
// The size of the MDI client a child window lives in (empty when it has none).
QSize MdiClientSize(const QWidget* child);

// The study side of the pairing. The frame makes it an MDI child at kind.createPlace and shows
// it; the constructor counts it among the open windows and starts the placement timer.
// Subclasses that handle commands or timers of their own pass the rest to these.
class StudyWindow : public ChildWindow {
    Q_OBJECT
public:
    // `startTimer` false leaves the placement timer to the caller (tests fire it with onTimer).
    explicit StudyWindow(const StudyRequest& request, bool startTimer = true,
                         QWidget* parent = nullptr);
    ~StudyWindow() override;

    const StudyKind& kind() const { return *kind_; }
    long long ticket() const { return ticket_; }
    // The paired map window, null once it has gone or told us it is closing.
    ChildWindow* owner() const { return owner_.data(); }
    bool placed() const { return placed_; }

    // kind.ownerClosing: forget the owner and close.
    void onCommand(int id, long long param = 0) override;
    // kind.placeTimer: move to the study's part of the client, tell the owner, give it the focus.
    void onTimer(int id) override;
    // Closing: tells the owner (once) and leaves the open-window count.
    bool queryEndSession() override;

    // Closes the window through its MDI frame (or itself when it has none).
    void closeStudy();

private:
    void farewell();

    const StudyKind* kind_;
    long long ticket_;
    QPointer<ChildWindow> owner_;
    bool placed_ = false;
    bool gone_ = false;
};

} // namespace kv
