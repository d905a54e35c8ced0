// korvane-gpscheck on ports it cannot use: each refusal says what is wrong in Korvane's words,
// with the system's reason, in English or Chinese, and ends with exit status 2.
#include <QDir>
#include <functional>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Runs the port-check executable as a child process through QProcess and compares its exit status
// and standard-error text with exact expected messages. Check starts the tool with the given
// arguments and can let a callback act on the live process. It then collects the result into
// CheckRun. exitCode stays -1 when the process never starts or does not exit normally, so a crash
// or a timeout fails every comparison with 2. The first test feeds the tool ports it cannot open
// or configure. The second hangs up a pseudo-terminal once the tool reports that it is reading.
struct CheckRun {
    int exitCode = -1;
    QString err;
};

// The callback runs between start and finish, so it can drain standard error while the tool runs.
// Whatever it takes is no longer read here, and r.err holds only the rest.
CheckRun Check(const QStringList& args, const std::function<void(QProcess&)>& whileRunning = {}) {
    QProcess p;
    p.start(QStringLiteral(KORVANE_GPSCHECK_EXE), args);
    CheckRun r;
    if (!p.waitForStarted(30000)) return r;
    if (whileRunning) whileRunning(p);
    p.waitForFinished(60000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(GpsCheck, PortsItCannotUseAreExplained) {
    QTemporaryDir folder;
    struct Case {
        QString port;
        QString language;
        QString said;
    } cases[] = {
        {"/nonexistent", "en",
         "korvane-gpscheck: /nonexistent: no such device (No such file or directory)\n"},
        {"/dev/null", "en",
         "korvane-gpscheck: /dev/null: not a serial device: it has no line settings "
         "(Inappropriate ioctl for device)\n"},
        {folder.path(), "en",
         "korvane-gpscheck: " + folder.path() + ": not a serial device (Is a directory)\n"},
        {"COM99", "en", "korvane-gpscheck: COM99: there is no such serial port\n"},
        {"/nonexistent", "zh",
         QString::fromUtf8("korvane-gpscheck: /nonexistent: 没有这个设备 (No such file or "
                           "directory)\n")},
        {"/dev/null", "zh",
         QString::fromUtf8("korvane-gpscheck: /dev/null: 不是串行设备: 没有线路设置 "
                           "(Inappropriate ioctl for device)\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.port + " " + c.language).toStdString());
        const CheckRun r = Check({"--language", c.language, c.port});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.said);
    }
}

TEST(GpsCheck, AReceiverThatHangsUpIsToldSo) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC); // the tool must not hold the receiver's end too
    QString said;
    const CheckRun r = Check({"--interval", "50", name}, [&](QProcess& p) {
        // Once the tool reads the port, hang up its other end.
        p.setReadChannel(QProcess::StandardError);
        // The loop waits for the tool's start text before hanging up, so the hang-up happens while
        // the port is open and being read. Each wait gives up after 30 s of silence.
        while (!said.contains("Ctrl+C stops") && p.waitForReadyRead(30000))
            said += QString::fromUtf8(p.readAllStandardError());
        ::close(master);
    });
    // Check returned only the standard error left after the callback drained its share, so the two
    // pieces are joined to get the whole text.
    said += r.err;
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(said.endsWith(QString::fromLatin1(name) +
                              ": the device hung up (Input/output error)\n"))
        << said.toStdString();
}

} // namespace
