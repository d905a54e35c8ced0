// Tests of number texts under a locale whose decimal mark is a comma (a Qt application takes
// the user's locale at start, so LC_NUMERIC may well be one).
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

namespace kvtest {

// Sets LC_NUMERIC to a comma-decimal locale: an installed one, else one compiled into `dir`
// with localedef (LOCPATH then points there). Returns its name, empty when none can be had.
inline std::string UseCommaLocale(const QTemporaryDir& dir) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) return name;
    QProcess p;
    p.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return "de_DE.UTF-8";
    return {};
}

// For the life of the object, LC_NUMERIC is a comma-decimal locale when one can be had
// (name() empty otherwise); the previous locale and LOCPATH come back after.
class CommaLocale {
public:
    CommaLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)), name_(UseCommaLocale(dir_)) {}
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    const std::string& name() const { return name_; }

private:
    QTemporaryDir dir_;
    std::string saved_;
    std::string name_;
};

} // namespace kvtest
