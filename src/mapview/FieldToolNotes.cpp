/*
 * Saves the markers as a note or track file and loads such a file back into the marker store,
 * keeping the path held, the open mode and the changed flag. `save` checks the mode and picks a
 * path, then hands over to `write`. `write` replaces the file only once it is fully written, and
 * only then updates the path and clears the changed flag. `load` checks the file completely before
 * it touches the store. It then converts each record's position to a layer pixel and reports every
 * record it left out and any read-only downgrade.
 */
#include "mapview/FieldToolNotes.h"

#include "fieldtools/NoteFile.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QFile>
#include <QSaveFile>

namespace kv {

namespace {

QString MessageTitle() {
    return Tx("Message", "消息");
}

// A record is placed only beyond the ruler and at a pixel of at most six digits.
constexpr long long kFirstPlaceable = 16;
constexpr int kPixelDigits = 6;

} // namespace

int FieldNoteFiles::askSaveChanges() const {
    // With nothing changed there is no question, and the answer is 0 as for No.
    if (!changed_) return 0;
    return AskYesNo(MessageTitle(),
                    Tx("The Note/Track has changed.\r\nDo you want to save the changes?",
                       "当前 笔记/轨迹 曾被改动.\r\n你是否要保存改动?")) == 1
               ? 1
               : 0;
}

int FieldNoteFiles::save(ToolMode mode, bool saveAs) {
    const QString none =
        Tx("Current Map does not have Note or Track data.", "当前地图没有 笔记 或 轨迹 数据, ");
    // The checks run in this order: empty store, read-only mode, then a mode other than note or
    // track. The first and last give the same message.
    if (store_.count() == 0) {
        ShowMessage(MessageTitle(), none);
        return -1;
    }
    if (IsReadOnlyMode(mode)) {
        ShowMessage(MessageTitle(),
                    Tx("Current Note/Track is read only.", "当前 笔记/轨迹 为只读数据, "));
        return -1;
    }
    if (mode != ModeNote && mode != ModeTrack) {
        ShowMessage(MessageTitle(), none);
        return -1;
    }
    QString path = path_;
    if (saveAs || path.isEmpty()) {
        path = Dialogs().chooseSaveFile(Tx("Save Note/Track", "保存 笔记/轨迹"),
                                        QStringLiteral("VurIdev file (*.mnt)"));
        if (path.isEmpty()) return -1;
    }
    // The extension is appended only when ".mnt" appears nowhere in the path, so a name such as
    // "a.mnt.bak" is kept as it is.
    if (!path.contains(QLatin1String(".mnt"))) path += QLatin1String(".mnt");
    return write(mode, path);
}

int FieldNoteFiles::write(ToolMode mode, const QString& path) {
    // Every mode other than ModeNote is written as a track.
    const NoteKind kind = mode == ModeNote ? NoteKind::Note : NoteKind::Track;
    const QByteArray bytes = NoteFileBytes(kind, MarkersToSave(store_));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and commit replaces the target only after every byte
    // was written; any failed step leaves the old file in place.
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        // The error text is read before cancelWriting, which discards the temporary file.
        const QString why = file.errorString();
        file.cancelWriting();
        ShowMessage(Tx("Error Message", "错误信息"),
                    Tx("The Note/Track file could not be written: ", "笔记/轨迹 文件无法写入: ") +
                        path + QLatin1String(" (") + why + QLatin1Char(')'));
        return -1;
    }
    path_ = path;
    changed_ = false;
    return 0;
}

std::optional<ToolMode> FieldNoteFiles::load(const GeoView& geo, const QString& path,
                                             QChar openMode) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMessage(Tx("Error Message", "错误信息"),
                    Tx("The Note/Track file could not be read: ", "笔记/轨迹 文件无法读取: ") +
                        path);
        return std::nullopt;
    }
    // The size is checked before reading; the read then takes at most one byte beyond the limit.
    if (f.size() > kNoteFileLimit) {
        ShowMessage(MessageTitle(), Tx("The file is too large for a Note/Track file: ",
                                       "文件太大, 不是 笔记/轨迹 文件: ") +
                                        path);
        return std::nullopt;
    }
    const NoteFileContent content = ParseNoteFile(f.read(kNoteFileLimit + 1));
    if (content.status == NoteReadStatus::NoBody) {
        ShowMessage(MessageTitle(),
                    Tx("The Note/Track file holds no records: it ends before its BEGIN line: ",
                       "笔记/轨迹 文件没有记录: 文件在 BEGIN 行之前结束: ") +
                        path);
        return std::nullopt;
    }
    if (content.status != NoteReadStatus::Ok) {
        ShowMessage(MessageTitle(),
                    Tx("The file is not a Note/Track file: ", "文件不是 笔记/轨迹 文件: ") + path);
        return std::nullopt;
    }
    const bool track = content.kind == NoteKind::Track;
    // A damaged or cut file is shown as far as it could be read, never written over.
    const bool readOnly = openMode != u'U' || content.malformedLine > 0 || content.cut;
    // The store, flag, mode and path change only here, after parsing succeeded, so a failed load
    // leaves them as they were.
    store_.clear();
    changed_ = false;
    openMode_ = openMode == u'U' ? u'U' : u'R';
    path_ = path;
    int loaded = 0;
    {
        // The batch lives only for the record loop, so its message about outside positions comes
        // before the summary messages below.
        MessageBatch batch; // one message for every position outside the referenced area
        // Each record's position is converted as a target of the view's own.
        TargetPosition target;
        GeoView at = geo;
        at.target = &target;
        for (const NoteLine& line : content.lines) {
            // A full store stops the loading; the records left are counted as not loaded in the
            // summary.
            const int k = store_.firstFree();
            if (k < 0) break;
            target = TargetFromSlots(line.position);
            QString xs, ys;
            PositionToPixel(at, xs, ys);
            // A record is skipped when its position gives no pixel, a pixel longer than
            // kPixelDigits digits, or one below kFirstPlaceable.
            if (xs.isEmpty() || ys.isEmpty() || xs.size() > kPixelDigits ||
                ys.size() > kPixelDigits)
                continue;
            const long long X = xs.toLongLong(), Y = ys.toLongLong();
            if (X < kFirstPlaceable || Y < kFirstPlaceable) continue;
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
        // The declared count is mentioned only when it is larger than what was read.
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
    if (track) return readOnly ? ModeTrackReadOnly : ModeTrack;
    return readOnly ? ModeNoteReadOnly : ModeNote;
}

} // namespace kv
