// The map side of pairing a map window with a study window (see platform/StudyPairing.h for the
// whole exchange). One tool per kind of study; a kind's own tool derives from it, decides when
// a study may be asked for (its menu command and checks) and what linking gives the study.
#pragma once

#include "mapview/MapTool.h"
#include "platform/StudyPairing.h"

#include <QPointer>
#include <functional>

namespace kv {

class StudyPairTool : public MapTool {
public:
    bool marksOnPicture(const DrawDiagram&) const override { return false; }
    explicit StudyPairTool(const StudyKind& kind) : kind_(&kind) {}
    // The map window is going: its study is told (kind.ownerClosing) and closes itself.
    ~StudyPairTool() override;

    QString name() const override;
    const StudyKind& kind() const { return *kind_; }

    // Asked for and not yet gone (the study may not exist yet).
    bool requested() const { return ticket_ != 0; }
    // The study exists and has told the map so.
    bool linked() const { return linked_ && study_; }
    StudyWindow* study() const { return linked() ? study_.data() : nullptr; }
    long long ticket() const { return ticket_; }

    // The map window fits the MDI client (a window without an MDI client fits nowhere).
    static bool mapFits(const DrawDiagram& w);
    // Back to a normal window at the top of the client, as large as it was.
    static void restoreMap(DrawDiagram& w);

    // Asks the frame for a study window of this kind made by `make`: files the request with the
    // map as its owner, posts kind.open with the ticket, moves the map to its part of the
    // client (given back when the study goes) and gives it the focus. Refused (false) while a study is asked for or linked, and
    // when there is no frame.
    bool request(DrawDiagram& w, std::function<StudyWindow*(const StudyRequest&)> make);

    // kind.linked and kind.closed of the current ticket; those of any other ticket are old news
    // and are dropped.
    bool postedCommand(DrawDiagram& w, int id, long long param) override;

protected:
    // The study told the map it exists (a kind gives it what it needs here).
    virtual void onLinked(DrawDiagram&, StudyWindow&) {}
    // The pairing ended: the study closed (or went without telling).
    virtual void onUnlinked(DrawDiagram&) {}

private:
    void forget(DrawDiagram& w);

    const StudyKind* kind_;
    long long ticket_ = 0;
    bool linked_ = false;
    QPointer<StudyWindow> study_;
    QMetaObject::Connection watch_;
    MapPlace place_; // where the map stood before the study took part of the client
};

} // namespace kv
