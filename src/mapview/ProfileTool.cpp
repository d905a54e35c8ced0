/*
 * Drives the map side of the line profile. The MapProfile command checks the layer and the window
 * size, then asks StudyPairTool for a DrawLineElevationCove window. On linking, that window
 * becomes the map's profile sink, and unlinking clears the sink.
 */
#include "mapview/ProfileTool.h"

#include "analysis/ProfileWindow.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/Messages.h"

namespace kv {

ProfileTool::ProfileTool() : StudyPairTool(ProfileStudy()) {}

bool ProfileTool::command(DrawDiagram& w, int id) {
    // Other command ids return false so that another tool can take them.
    if (id != cmd::MapProfile) return false;
    openProfile(w);
    return true;
}

int ProfileTool::openProfile(DrawDiagram& w) {
    const ColorCodingSet& coding = w.data().Coding;
    const QString& quantity = coding.field(DataName);
    // Off a data layer, only a MASK coding gets a message and -1; other codings return 1 silently.
    if (!w.pixelLayer()) {
        if (coding.field(CodingType) == QLatin1String("MASK")) {
            ShowMessage(Tx("Message", "消息"),
                        Tx("Line ", "当前层图线 ") + quantity +
                            Tx(" 3D study is not available on this layer", "不可三维分析"));
            return -1;
        }
        return 1;
    }
    if (linked()) return 1;
    // A profile asked for but not yet linked gets a repaint in place of a second request.
    if (requested()) {
        w.repaintNow();
        return 1;
    }
    if (!mapFits(w)) {
        ShowMessage(Tx("Message", "消息"),
                    Tx("Please reselect Line ", "请在视窗尺寸调整后再启动图线") + quantity +
                        Tx(" 3D option after window resizes", "三维操作"));
        restoreMap(w);
        return -1;
    }
    // Returns 0 when StudyPairTool accepted the request, -1 when it did not.
    return request(w, [](const StudyRequest& r) { return new DrawLineElevationCove(r); }) ? 0 : -1;
}

void ProfileTool::onLinked(DrawDiagram& w, StudyWindow& study) {
    // A linked study that is not a ProfileSink casts to null, which leaves the map without a sink.
    w.setProfileSink(dynamic_cast<ProfileSink*>(&study));
}

void ProfileTool::onUnlinked(DrawDiagram& w) {
    w.setProfileSink(nullptr);
}

void ProfileTool::mapMenu(DrawDiagram& w, MenuEntries& menu) {
    const bool pixel = w.pixelLayer();
    // The entry is enabled only on a data layer with itemsPresent(false) returning 0.
    menu.set(cmd::MapProfile,
             pixel ? Tx("Line's ", "图线处 ") + w.data().Coding.field(DataName) +
                         Tx(" Profile", " 剖面")
                   : Tx("Line's Profile", "图线处 剖面"),
             pixel && w.itemsPresent(false) == 0);
}

} // namespace kv
