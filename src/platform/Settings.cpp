/*
 * Reads and writes the user's remembered choices through a per-user QSettings INI store, which
 * openStore opens anew for each call. UseSettingsFolder redirects both QSettings' user-scope INI
 * path and the legacy recent-libraries file to one folder. Readers check kind and range and give
 * the caller's fallback otherwise. Writers sync before they return, either explicitly or in
 * SettingsWrite's destructor. The recent-library list is cleaned on every read and write, and it
 * comes from the old text file only while the store has no entry for it.
 */
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kv {
namespace {

// The keys of the entries this file owns.
constexpr char kFrameLayoutKey[] = "frame/geometry";
constexpr char kRecentKey[] = "libraries/recent";
constexpr char kGpsPortKey[] = "gps/port";
constexpr char kNoteFolderKey[] = "folders/notes";
constexpr char kPdfFolderKey[] = "folders/pdf";

QString& folderOverride() {
    static QString folder;
    return folder;
}

std::unique_ptr<QSettings> openStore() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QLatin1String(kSettingsOrganisation),
                                       QLatin1String(kSettingsApplication));
}

// The list of recent libraries as the program kept it before this store: a text file beside it.
QString legacyRecentFile() {
    // Follows the folder UseSettingsFolder set, so a test's private folder also holds its own
    // legacy file.
    const QString config =
        folderOverride().isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            : folderOverride();
    return QDir(config).filePath(QStringLiteral("korvane/recent-libraries"));
}

QStringList legacyRecentLibraries() {
    QFile f(legacyRecentFile());
    // A missing or unreadable file gives an empty list; the blank lines that split yields are
    // dropped later by cleanLibraryList.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n'))
        out << QString::fromUtf8(line).trimmed();
    return out;
}

// The list as it may be kept: absolute folders, each once, newest first, at most five.
QStringList cleanLibraryList(const QStringList& folders) {
    QStringList out;
    for (const QString& f : folders) {
        // Relative and empty entries are skipped; cleanPath makes "/a/" and "/a//b" compare as
        // "/a" and "/a/b". Example: {"/a/", "x", "/a", "/b"} gives {"/a", "/b"}.
        if (f.isEmpty() || !QDir::isAbsolutePath(f)) continue;
        const QString folder = QDir::cleanPath(f);
        if (!out.contains(folder)) out << folder;
        // The input is newest first, so cutting at kRecentLibraries drops the oldest.
        if (out.size() == kRecentLibraries) break;
    }
    return out;
}

QString existingFolder(const char* key) {
    const QString folder = RememberedText(key);
    // A folder deleted since it was stored reads as empty, so the file chooser uses its own start.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberFolderOf(const char* key, const QString& file) {
    if (file.isEmpty()) return;
    // The temporary SettingsWrite syncs when it is destroyed at the end of this statement.
    SettingsWrite().set(key, QFileInfo(file).absolutePath());
}

} // namespace

void SetProgramNames() {
    QCoreApplication::setOrganizationName(QLatin1String(kSettingsOrganisation));
    QCoreApplication::setApplicationName(QLatin1String(kSettingsApplication));
}

QString UseSettingsFolder(const QString& folder) {
    // The old override is returned so a test can put it back. The new path only affects QSettings
    // objects made afterwards, and openStore makes one for every call.
    const QString previous = folderOverride();
    folderOverride() = folder;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       folder.isEmpty()
                           ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           : folder);
    return previous;
}

QString SettingsFile() {
    return openStore()->fileName();
}

int RememberedInt(const char* key, int fallback, int lowest, int highest) {
    const QVariant v = openStore()->value(QLatin1String(key));
    bool ok = false;
    // The value is read as text and trimmed, so " 12 " counts as 12. A non-number, or a value
    // outside lowest..highest, gives fallback: "300" with range 0..255 gives fallback.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok && n >= lowest && n <= highest ? n : fallback;
}

bool RememberedFlag(const char* key, bool fallback) {
    const QString v = openStore()->value(QLatin1String(key)).toString().trimmed();
    // Only an exact "true" or "false" after trimming counts; "1", "yes" or "True" give fallback.
    if (v == QLatin1String("true")) return true;
    if (v == QLatin1String("false")) return false;
    return fallback;
}

QString RememberedText(const char* key, const QString& fallback) {
    const QVariant v = openStore()->value(QLatin1String(key));
    // An absent key gives an invalid QVariant and so the fallback.
    return v.isValid() && v.canConvert<QString>() ? v.toString() : fallback;
}

bool Remembers(const char* key) {
    return openStore()->contains(QLatin1String(key));
}

SettingsWrite::SettingsWrite() : store_(openStore()) {}

SettingsWrite::~SettingsWrite() {
    store_->sync(); // a store that cannot be written is left as it is (see the header)
}

void SettingsWrite::set(const char* key, int value) {
    store_->setValue(QLatin1String(key), value);
}

void SettingsWrite::set(const char* key, bool value) {
    store_->setValue(QLatin1String(key), value);
}

void SettingsWrite::set(const char* key, const QString& value) {
    store_->setValue(QLatin1String(key), value);
}

QByteArray FrameLayout() {
    const QVariant v = openStore()->value(QLatin1String(kFrameLayoutKey));
    // Only a value that comes back as a byte array is accepted; anything else reads as an empty
    // array, meaning no layout.
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

void RememberFrameLayout(const QByteArray& geometry) {
    auto store = openStore();
    store->setValue(QLatin1String(kFrameLayoutKey), geometry);
    store->sync();
}

QStringList RecentLibraries() {
    auto store = openStore();
    // The legacy file is read only while the store has no entry at all. Once RememberLibrary has
    // written one, even an empty list, the file is ignored.
    if (!store->contains(QLatin1String(kRecentKey)))
        return cleanLibraryList(legacyRecentLibraries());
    return cleanLibraryList(store->value(QLatin1String(kRecentKey)).toStringList());
}

void RememberLibrary(const QString& folder) {
    QStringList list = RecentLibraries();
    // Prepending and then cleaning moves an earlier place of the folder to the front, because
    // cleanLibraryList keeps the first occurrence. Example: {/b, /a} with folder /a gives {/a,
    // /b}.
    list.prepend(QDir(folder).absolutePath());
    auto store = openStore();
    store->setValue(QLatin1String(kRecentKey), cleanLibraryList(list));
    store->sync();
}

QString GpsPort(const QString& fallback, int maxChars) {
    const QString port = RememberedText(kGpsPortKey).trimmed();
    // The name is trimmed before the checks, so a name of only spaces counts as blank.
    return port.isEmpty() || port.size() > maxChars ? fallback : port;
}

void RememberGpsPort(const QString& port) {
    SettingsWrite().set(kGpsPortKey, port);
}

QString NoteFolder() {
    return existingFolder(kNoteFolderKey);
}

QString PdfFolder() {
    return existingFolder(kPdfFolderKey);
}

void RememberNoteFile(const QString& file) {
    rememberFolderOf(kNoteFolderKey, file);
}

void RememberPdfFile(const QString& file) {
    rememberFolderOf(kPdfFolderKey, file);
}

} // namespace kv
