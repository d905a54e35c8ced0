#include "db/PrivateOdbc.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Set for child processes: the user file the first scope of the family was seeded from, so a
// process started from a Korvane (which inherits its private ODBCINI) seeds from the user's
// file and not from its parent's private one.
constexpr char kSeedVariable[] = "KORVANE_USER_ODBCINI";
constexpr char kFilePrefix[] = "odbc-";

PrivateOdbcScope* g_active = nullptr;
bool g_failed = false;

// What the signal and exit handlers remove: plain bytes, ready before any handler can run.
char g_iniPath[PATH_MAX];
char g_lockPath[PATH_MAX];
volatile sig_atomic_t g_armed = 0;

void removeFilesNow() {
    if (!g_armed) return;
    g_armed = 0;
    ::unlink(g_iniPath); // the data sources first, the proof of life last
    ::unlink(g_lockPath);
}

void onEndingSignal(int sig) {
    removeFilesNow();
    // SA_RESETHAND has restored the default action: end the way the signal meant to.
    ::raise(sig);
}

void onExit() {
    if (g_active) g_active->leave();
}

// Signals whose default action ends the process. A handler someone else installed (a sanitizer,
// the program's own graceful exit) is left alone, as is an ignored signal.
void armSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(onExit);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = onEndingSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &sa, nullptr);
    }
}

bool copyPath(const QByteArray& from, char (&to)[PATH_MAX]) {
    if (from.size() >= PATH_MAX) return false;
    std::memcpy(to, from.constData(), size_t(from.size()) + 1);
    return true;
}

// The folder must be ours alone: a real directory (not a link), owned by this account, closed to
// everyone else. Made when missing.
bool preparePrivateFolder(const QString& folder, QString& error) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot make %1: %2")
                    .arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = QStringLiteral("%1 belongs to another account").arg(folder);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        error = QStringLiteral("%1 is open to other accounts").arg(folder);
        return false;
    }
    return true;
}

// Sweeping and entering take the folder's own lock, so a sweeper never meets a process file
// whose owner has made it but not yet locked it.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) {
        fd_ = ::open(QFile::encodeName(folder + QStringLiteral("/sweep.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

int sweepLocked(const QString& folder) {
    QDir dir(folder);
    int removed = 0;
    const QString prefix = QLatin1String(kFilePrefix);
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.lock")}, QDir::Files)) {
        const QByteArray lock = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(lock.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        // A lock nobody holds is a process that is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const QString base = name.chopped(5);
            ::unlink(QFile::encodeName(dir.filePath(base + QStringLiteral(".ini"))).constData());
            ::unlink(lock.constData());
            ++removed;
        }
        ::close(fd);
    }
    // A data-source file without its lock file has no living owner either.
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.ini")}, QDir::Files)) {
        const QString lock = name.chopped(4) + QStringLiteral(".lock");
        if (!dir.exists(lock) && dir.remove(name)) ++removed;
    }
    return removed;
}

QString accountOdbcFile() {
    QByteArray home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    if (home.isEmpty()) home = qgetenv("HOME");
    return QFile::decodeName(home) + QStringLiteral("/.odbc.ini");
}

bool inside(const QString& file, const QString& folder) {
    return QDir::cleanPath(QFileInfo(file).absolutePath()) ==
           QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

QString DefaultPrivateOdbcFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/korvane-odbc");
    return QDir::tempPath() + QStringLiteral("/korvane-odbc-") + QString::number(::getuid());
}

int SweepPrivateOdbcFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir()) return 0;
    FolderLock lock(folder);
    if (!lock.ok()) return 0;
    return sweepLocked(folder);
}

QString CurrentUserOdbcFile() {
    const QString set = qEnvironmentVariable("ODBCINI");
    return set.isEmpty() ? accountOdbcFile() : set;
}

bool RegistrationIsPrivate() {
    if (g_active) return true;
    if (g_failed || qEnvironmentVariableIsEmpty("ODBCINI")) return false;
    return QFileInfo(CurrentUserOdbcFile()).absoluteFilePath() !=
           QFileInfo(accountOdbcFile()).absoluteFilePath();
}

PrivateOdbcScope::PrivateOdbcScope(const QString& folder) {
    const bool another = g_active != nullptr;
    error_ = enter(folder.isEmpty() ? DefaultPrivateOdbcFolder() : folder);
    // A refused second scope changes nothing for the one that is active.
    if (!another) g_failed = !ok_;
}

QString PrivateOdbcScope::enter(const QString& folder) {
    if (g_active) return QStringLiteral("a private ODBC scope is already active");
    QString error;
    if (!preparePrivateFolder(folder, error)) return error;

    // Where the user's own data sources are: the file unixODBC reads now, unless that is the
    // private file of the process that started us.
    QString seed = CurrentUserOdbcFile();
    if (inside(seed, folder)) {
        seed = qEnvironmentVariable(kSeedVariable);
        if (seed.isEmpty()) seed = accountOdbcFile();
    }

    FolderLock folderLock(folder);
    if (!folderLock.ok()) return QStringLiteral("cannot lock %1").arg(folder);
    sweepLocked(folder);

    const QString base = folder + u'/' + QLatin1String(kFilePrefix) + QString::number(::getpid()) +
                         u'-' + QString::number(QRandomGenerator::system()->generate(), 16);
    const QString lockFile = base + QStringLiteral(".lock");
    const QString iniFile = base + QStringLiteral(".ini");
    const QByteArray lockBytes = QFile::encodeName(lockFile), iniBytes = QFile::encodeName(iniFile);
    if (!copyPath(lockBytes, g_lockPath) || !copyPath(iniBytes, g_iniPath))
        return QStringLiteral("%1: the path is too long").arg(folder);

    const int lockFd = ::open(lockBytes.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (lockFd < 0) return QStringLiteral("cannot make %1").arg(lockFile);
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        ::unlink(lockBytes.constData());
        return QStringLiteral("cannot lock %1").arg(lockFile);
    }
    QByteArray seeded;
    if (QFile in(seed); in.open(QIODevice::ReadOnly)) seeded = in.readAll();
    const int iniFd = ::open(iniBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = iniFd >= 0 && ::write(iniFd, seeded.constData(), size_t(seeded.size())) ==
                                           ssize_t(seeded.size());
    if (iniFd >= 0) ::close(iniFd);
    if (!written) {
        ::unlink(iniBytes.constData());
        ::unlink(lockBytes.constData());
        ::close(lockFd);
        return QStringLiteral("cannot write %1").arg(iniFile);
    }

    ::setenv("ODBCINI", iniBytes.constData(), 1);
    ::setenv(kSeedVariable, QFile::encodeName(seed).constData(), 1);
    file_ = iniFile;
    lockFile_ = lockFile;
    seed_ = QFileInfo::exists(seed) ? seed : QString();
    lockFd_ = lockFd;
    ok_ = true;
    g_active = this;
    g_armed = 1;
    armSignals();
    return {};
}

PrivateOdbcScope::~PrivateOdbcScope() {
    leave();
}

void PrivateOdbcScope::leave() {
    if (!ok_) return;
    ok_ = false;
    removeFilesNow();
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    if (g_active == this) g_active = nullptr;
}

PrivateOdbcScope* PrivateOdbcScope::active() {
    return g_active;
}

} // namespace kv
