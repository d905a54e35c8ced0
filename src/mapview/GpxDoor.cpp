/*
 * Moves notes and tracks between a map window's marker store and GPX files. Export chooses the
 * note or track kind from the tool's mode, turns the markers to be saved into note lines and
 * writes GpxBytes through QSaveFile. Import parses the file into note lines for the current layer,
 * keeps those PlaceOnLayer can turn into a pixel, and fits them to the store. It then replaces the
 * tool's notes and shows them, while Quiet silences the conversion's messages.
 */
#include "mapview/GpxDoor.h"

#include "fieldtools/Gpx.h"
#include "geo/LatLong.h"
#include "mapview/FieldTool.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QFile>
#include <QSaveFile>

namespace kv {

namespace {

QString Title() {
    return Tx("Message", "消息");
}

QString ErrorTitle() {
    return Tx("Error Message", "错误信息");
}

QString GpxFilter() {
    return Tx("GPX file (*.gpx *.GPX)", "GPX 文件 (*.gpx *.GPX)");
}

// Takes the messages a conversion would show for each point outside the referenced area: the
// import counts those points and says so once.
class Quiet : public MessageSink {
public:
    // Installs itself as the message sink for its lifetime and puts the previous one back when
    // destroyed; copying is deleted so that restore happens once.
    Quiet() : previous_(SetMessageSink(this)) {}
    ~Quiet() override { SetMessageSink(previous_); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    void show(const QString&, const QString&) override {}
    int ask(const QString&, const QString&) override { return -1; }

private:
    MessageSink* previous_;
};

// The layer pixel of a record line's position on the window's current layer; false when it
// lies outside the referenced area or too near the layer's edge to be shown.
bool PlaceOnLayer(const DrawDiagram& w, const NoteLine& line, long long& X, long long& Y) {
    const TargetPosition target = TargetFromSlots(line.position);
    GeoView at = w.geoView();
    at.target = &target;
    QString xs, ys;
    Quiet quiet;
    if (PositionToPixel(at, xs, ys) != 0) return false;
    // Coordinates come back as text; empty text, or more than six characters on either axis,
    // counts as unplaceable.
    if (xs.isEmpty() || ys.isEmpty() || xs.size() > 6 || ys.size() > 6) return false;
    X = xs.toLongLong();
    Y = ys.toLongLong();
    // Pixels of 15 or less on either axis are refused.
    return X > 15 && Y > 15;
}

} // namespace

int ExportGpx(FieldTool& tool) {
    QString path = Dialogs().chooseSaveFile(Tx("Export GPX", "导出 GPX"), GpxFilter());
    if (path.isEmpty()) return -1;
    if (!path.endsWith(QLatin1String(".gpx"), Qt::CaseInsensitive)) path += QLatin1String(".gpx");
    return ExportGpxTo(tool, path);
}

int ExportGpxTo(FieldTool& tool, const QString& path) {
    const ToolMode mode = tool.mode();
    const bool notes = mode == ModeNote || mode == ModeNoteReadOnly;
    const bool track = IsTrackMode(mode);
    if (tool.markers().count() == 0 || (!notes && !track)) {
        ShowMessage(Title(), Tx("Current Map does not have Note or Track data.",
                                "当前地图没有 笔记 或 轨迹 数据, "));
        return -1;
    }
    const QByteArray bytes = GpxBytes(notes ? NoteKind::Note : NoteKind::Track,
                                      NoteLinesOf(MarkersToSave(tool.markers())));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing file as it was; the error text is read before cancelWriting.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        ShowMessage(ErrorTitle(), Tx("The GPX file could not be written: ", "GPX 文件无法写入: ") +
                                      path + QLatin1String(" (") + why + QLatin1Char(')'));
        return -1;
    }
    return 0;
}

int ImportGpx(DrawDiagram& w, FieldTool& tool) {
    if (tool.askSaveChanges() == 1) {
        tool.saveNotes(false);
        return -1;
    }
    const QString path = Dialogs().chooseOpenFile(Tx("Import GPX", "导入 GPX"), GpxFilter());
    if (path.isEmpty()) return -1;
    return ImportGpxFrom(w, tool, path);
}

int ImportGpxFrom(DrawDiagram& w, FieldTool& tool, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMessage(ErrorTitle(),
                    Tx("The GPX file could not be read: ", "GPX 文件无法读取: ") + path);
        return -1;
    }
    // One byte beyond kGpxFileLimit is read, so ParseGpx receives more than the limit when the
    // file is longer.
    const GpxContent content = ParseGpx(f.read(kGpxFileLimit + 1));
    if (!content.ok) {
        ShowMessage(ErrorTitle(), Tx("The GPX file could not be read: ", "GPX 文件无法读取: ") +
                                      path + QLatin1String("\r\n") + GpxErrorText(content));
        return -1;
    }
    const int layer = w.record().Layer;
    const ToolMode mode = tool.mode();
    NoteKind preferred = NoteKind::Note;
    const bool prefers = ShowsNotes(mode);
    if (IsTrackMode(mode)) preferred = NoteKind::Track;
    // A preference is passed only in modes that show notes; otherwise nullptr leaves the choice
    // between waypoints and track to NoteLinesFromGpx.
    GpxImport in = NoteLinesFromGpx(content, layer, prefers ? &preferred : nullptr);

    const bool geo = w.geoLayer();
    std::vector<NoteLine> placed;
    // Lines that can be shown are moved into placed; every other line, and every line when the
    // layer has no geo-reference, adds to in.outside for the summary.
    for (NoteLine& line : in.lines) {
        long long X = 0, Y = 0;
        if (geo && PlaceOnLayer(w, line, X, Y))
            placed.push_back(std::move(line));
        else
            ++in.outside;
    }
    in.lines = std::move(placed);
    FitToStore(in);
    if (in.lines.empty()) {
        ShowMessage(Title(), GpxImportSummary(in));
        return -1;
    }
    tool.clearNotes();
    MarkerStore& store = tool.markers();
    int k = 0;
    for (const NoteLine& line : in.lines) {
        Marker& m = store[k++];
        // The pixel is computed again straight into the marker; every line here passed
        // PlaceOnLayer above, and k fills the store from slot 0.
        PlaceOnLayer(w, line, m.X, m.Y);
        TakeNoteLine(m, line);
    }
    tool.showImported(w, in.kind == NoteKind::Note ? ModeNote : ModeTrack);
    ShowMessage(Title(), GpxImportSummary(in));
    return 0;
}

} // namespace kv
