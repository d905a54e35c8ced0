/*
 * Takes the study request stored under a ticket, has its maker build the window, and adds that
 * window to the frame where the request's kind places it.
 */
#include "app/StudyOpen.h"

#include "app/Frame.h"
#include "platform/StudyPairing.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace kv {

StudyWindow* OpenStudyWindow(AccessG& frame, long long ticket) {
    const StudyRequest r = TakeStudyRequest(ticket);
    if (!r.kind || !r.owner || !r.make) return nullptr;
    StudyWindow* w = r.make(r);
    if (!w) return nullptr;
    QMdiSubWindow* sub = frame.addChild(w);
    sub->setGeometry(r.kind->createPlace(frame.mdi()->viewport()->size()));
    return w;
}

} // namespace kv
