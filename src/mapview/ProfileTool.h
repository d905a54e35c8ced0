// The map side of the line profile: the map menu's "Line's Profile" (MapProfile) asks for a
// profile window beside the map, and a linked profile becomes the map's sample sink, which the
// line tool feeds.
#pragma once

#include "mapview/StudyPairTool.h"

namespace kv {

class ProfileTool : public StudyPairTool {
public:
    ProfileTool();
    QString name() const override { return QStringLiteral("line profile"); }
    bool command(DrawDiagram& w, int id) override;
    void mapMenu(DrawDiagram& w, MenuEntries& menu) override;

    // `OpenProfile`: nothing off a data layer (a message on a MASK map) or while a profile is
    // linked (a profile asked for and not yet there: the map is redrawn); a map window larger
    // than the client less its strip is put back at the top with a message; otherwise the
    // profile is asked for. 0 asked for, 1 nothing to do, -1 refused with a message.
    int openProfile(DrawDiagram& w);

protected:
    void onLinked(DrawDiagram& w, StudyWindow& study) override;
    void onUnlinked(DrawDiagram& w) override;
};

} // namespace kv
