/*
 * Reads the system-name file in a library folder's KVLib directory and splits its first bytes into
 * bracketed fields. ReadSysNameFile opens the file and reads it under a shared lock, and
 * ParseSysName does the splitting.
 */
#include "app/SysNameFile.h"

#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>

namespace kv {

SysNameFields ParseSysName(const QByteArray& all) {
    SysNameFields fields;
    // Brackets past the first kSysNameBytes are never seen, so a field that straddles that limit
    // has no ']' and ends the parse.
    const QByteArray bytes = all.left(kSysNameBytes);
    qsizetype pos = 0;
    for (int k = 0; k < int(fields.size()); ++k) {
        const qsizetype open = bytes.indexOf('[', pos);
        if (open < 0) break;
        const qsizetype close = bytes.indexOf(']', open + 1);
        if (close < 0) break; // an unterminated "[" ends the fields
        fields[k] =
            CutChars(DecodeLocalText(bytes.mid(open + 1, close - open - 1)), kSysNameFieldChars);
        // The search resumes after the ']', so text between pairs is skipped; for example
        // "x[a]y[b]" gives the fields "a" and "b".
        pos = close + 1;
    }
    return fields;
}

QString KvLibPath(const QString& folder, const QString& file) {
    return QDir(folder).filePath(QStringLiteral("KVLib/") + file);
}

int ReadSysNameFile(const QString& folder, SysNameFields& fields) {
    fields = SysNameFields{};
    QFile f(KvLibPath(folder, QStringLiteral("SysName.TXT")));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // Hold a shared lock on the bytes we read, so a writer never hands us half a file.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = kSysNameBytes;
    // F_SETLKW waits while a conflicting write lock is held; if locking fails, the read still goes
    // ahead without a lock.
    const bool locked = fcntl(f.handle(), F_SETLKW, &lock) == 0;
    const QByteArray bytes = f.read(kSysNameBytes);
    if (locked) {
        lock.l_type = F_UNLCK;
        fcntl(f.handle(), F_SETLK, &lock);
    }
    fields = ParseSysName(bytes);
    return 0;
}

} // namespace kv
