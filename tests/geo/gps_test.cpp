// The receiver end to end: a pseudo-terminal stands in for the serial port, the test writes
// recorded receiver output into its other end and fires timer 313 by hand.
#include "geo/GoToDialog.h"
#include "geo/Gps.h"
#include "geo/GpsDialog.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"
#include "support/PrivateSettings.h"

#include "NmeaLogs.h"
#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <pty.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::kNmeaLogs;
using test::ReadLog;

// The frame as far as the receiver uses it: its timers.
class TimerFrame : public FrameLink {
public:
    void setMenuEnabled(int, bool) override {}
    void setMenuCaption(int, const QString&) override {}
    void grayViewAndTools() override {}
    void refreshToolbar() override {}
    void postFrameCommand(int, long long) override {}
    QMenu* popupMenu(int) override { return nullptr; }
    void startFrameTimer(int id, int ms, std::function<void()> tick) override {
        interval[id] = ms;
        ticks[id] = std::move(tick);
    }
    void stopFrameTimer(int id) override { ticks.erase(id); }
    bool running(int id) const { return ticks.count(id) != 0; }
    void fire(int id) { ticks.at(id)(); }

    std::map<int, int> interval;
    std::map<int, std::function<void()>> ticks;
};

// Open file descriptors of this process that name `path`.
int OpenDescriptorsOf(const std::string& path) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == path) ++n;
    }
    return n;
}

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = 3000ms) {
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class GpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = SetFrameLink(&frame);
        G().LanguageFlag = 0;
    }
    void TearDown() override {
        gps.disconnect();
        SetFrameLink(previous);
        if (master >= 0) ::close(master);
    }
    // A pseudo-terminal whose other end is the "receiver".
    std::string openTerminal() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
        ::close(slave); // the receiver code opens it by name, as a user's port
        return name;
    }
    void answer(const QString& port, int request) {
        dialogs.answers.insert({kGpsDialogTemplate, {true, [port, request](void* m) {
                                                         auto* model =
                                                             static_cast<GpsConnectionModel*>(m);
                                                         model->Port = port;
                                                         model->Request = request;
                                                     }}});
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // One timer tick; true once the reader has taken the request.
    bool tick() {
        frame.fire(cmd::TimerGps);
        return WaitFor([this] { return !gps.readRequestPending(); });
    }

    TimerFrame frame;
    FrameLink* previous = nullptr;
    GpsState gps;
    MessageRecorder messages;
    ScriptedDialogs dialogs;
    int master = -1;
};

TEST_F(GpsTest, ConnectReadAndDisconnectOnAPseudoTerminal) {
    if (!std::filesystem::exists(kNmeaLogs)) GTEST_SKIP() << "test data absent: " << kNmeaLogs;
    const std::string device = openTerminal();
    ASSERT_FALSE(device.empty());

    answer(QString::fromStdString(device), kGpsConnect);
    ASSERT_EQ(RunGpsConnection(gps), 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(gps.GPS_Serial_Port_Open, 1);
    EXPECT_EQ(gps.PortName, QString::fromStdString(device));
    EXPECT_TRUE(frame.running(cmd::TimerGps));
    EXPECT_EQ(frame.interval[cmd::TimerGps], 3000);
    ASSERT_TRUE(WaitFor([this] { return gps.GPS_Read_Thread_Runing == 1; }));
    EXPECT_EQ(OpenDescriptorsOf(device), 1);
    const int threadsConnected = ThreadCount();

    // Nothing is read without a tick, however much has arrived.
    const std::string south = ReadLog(kNmeaLogs / "bu353s4.log");
    send(south.substr(0, 1500));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(gps.GPS_Data_Available, 0);

    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([this] { return gps.GPS_Data_Available == 1; }));
    GpsReading r;
    ASSERT_TRUE(gps.reading(r));
    EXPECT_TRUE(r.current);
    EXPECT_EQ(r.position.latHemisphere(), 'S');
    EXPECT_EQ(r.position.lonHemisphere(), 'E');
    EXPECT_NEAR(r.position.latitude, -37.7848, 0.0001);
    EXPECT_NEAR(r.position.longitude, 175.3149, 0.0001);
    EXPECT_EQ(GpsPositionTexts(r.position),
              (std::array<QString, 6>{"37", "47", "5", "175", "18", "53"}));
    EXPECT_EQ(GpsInformationText(gps),
              "GPS_Data_Available = Yes\r\n"
              "latitude\t(37\u00B0 47' 5\" S)\r\n"
              "longitude\t(175\u00B0 18' 53\" E)\r\n"
              "Note: Using [Go To] to reach GPS current position on the map\r\n\r\n"
              "GPS_Serial_Port_Open = Yes\r\n"
              "GPS_Read_Thread_Runing = Yes\r\n"
              "GPS_Exit_Read_Thread = No\r\n");
    G().LanguageFlag = 1;
    EXPECT_EQ(GpsInformationText(gps), QString::fromUtf8("GPS_数据有效 = Yes\r\n"
                                                         "纬度 (37度 47' 5\" S)\r\n"
                                                         "经度 (175度 18' 53\" E)\r\n"
                                                         "注: 使用 [移至] 功能可到达当前GPS\r\n"
                                                         "在地图上的位置\r\n\r\n"
                                                         "GPS设备的串行通信口 = Yes\r\n"
                                                         "GPS_运行数据读入线程 = Yes\r\n"
                                                         "GPS_退出数据读入线程 = No\r\n"));
    G().LanguageFlag = 0;

    // Go to opens on the receiver's position with its hemispheres.
    GoToModel goTo;
    goTo.open(2, 5, 6, &gps);
    EXPECT_EQ(goTo.Mode, kGoToByPosition);
    EXPECT_EQ(goTo.Position, (std::array<QString, 6>{"175", "18", "53", "37", "47", "5"}));
    EXPECT_TRUE(goTo.East);
    EXPECT_FALSE(goTo.North);
    EXPECT_FALSE(goTo.GpsStale);
    ASSERT_EQ(goTo.ok(), 1);
    EXPECT_EQ(goTo.Target.text, (std::array<QString, 6>{"175", "18", "53", "-37", "-47", "-5"}));

    // The dialog opens on "Connect" while the port is open.
    GpsConnectionModel model;
    model.open(gps);
    EXPECT_EQ(model.Request, kGpsConnect);

    // A read with no fix keeps the last position but no longer calls it current; a later fix
    // from another receiver replaces it as a whole.
    send(ReadLog(kNmeaLogs / "ublox-lea-5q.log").substr(0, 900));
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([this, &r] { return gps.reading(r) && !r.current; }));
    EXPECT_NEAR(r.position.latitude, -37.7848, 0.0001);
    EXPECT_EQ(gps.GPS_Data_Available, 1);
    goTo.open(2, 5, 6, &gps); // still offered, marked as the last known position
    EXPECT_EQ(goTo.Position[0], "175");
    EXPECT_TRUE(goTo.GpsStale);
    EXPECT_EQ(goTo.GpsNote,
              "Last known position of the GPS receiver: it had no fix at its last read");

    const std::string north = ReadLog(kNmeaLogs / "GPSmap-76S.log");
    send(north.substr(north.find("$GPRMC"), 1000));
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([this, &r] { return gps.reading(r) && r.current; }));
    EXPECT_EQ(r.position.latHemisphere(), 'N');
    EXPECT_EQ(r.position.lonHemisphere(), 'W');
    EXPECT_NEAR(r.position.longitude, -77.4409, 0.0001);

    // Disconnect ends the reader at once, joins it and closes the port.
    answer(QString::fromStdString(device), kGpsDisconnect);
    const auto start = Clock::now();
    ASSERT_EQ(RunGpsConnection(gps), 0);
    EXPECT_LT(Clock::now() - start, 100ms);
    EXPECT_EQ(gps.GPS_Read_Thread_Runing, 0);
    EXPECT_EQ(gps.GPS_Serial_Port_Open, 0);
    EXPECT_EQ(gps.GPS_Data_Available, 0);
    EXPECT_FALSE(gps.reading(r));
    goTo.open(2, 5, 6, &gps); // no receiver data: zeros, East and North
    EXPECT_EQ(goTo.Position[0], "0");
    EXPECT_TRUE(goTo.East && goTo.North);
    EXPECT_FALSE(frame.running(cmd::TimerGps));
    EXPECT_EQ(OpenDescriptorsOf(device), 0);
    EXPECT_EQ(ThreadCount(), threadsConnected - 1); // the reader is gone
    EXPECT_TRUE(messages.messages.empty());
}

// The port named at OK is offered by the next start's dialog; Cancel remembers nothing.
TEST_F(GpsTest, TheNextStartOffersThePortNamedLast) {
    kvtest::PrivateSettings settings;
    const auto offered = [this](GpsState& state, bool ok, const QString& port) {
        QString shown;
        dialogs.answers.insert({kGpsDialogTemplate, {ok, [&shown, port](void* m) {
                                                         auto* model =
                                                             static_cast<GpsConnectionModel*>(m);
                                                         shown = model->Port;
                                                         model->Port = port;
                                                         model->Request = kGpsDisconnect;
                                                     }}});
        RunGpsConnection(state);
        return shown;
    };
    EXPECT_EQ(offered(gps, true, "/dev/ttyUSB7"), "COM1"); // nothing remembered yet
    GpsState next; // the receiver state of a new start
    EXPECT_EQ(offered(next, false, "/dev/ttyS9"), "/dev/ttyUSB7");
    GpsState third;
    EXPECT_EQ(offered(third, true, "/dev/ttyACM0"), "/dev/ttyUSB7");
    GpsState fourth;
    EXPECT_EQ(offered(fourth, false, ""), "/dev/ttyACM0");
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(GpsTest, ConnectFailuresAreShownAndUndone) {
    const std::string device = openTerminal();
    ASSERT_FALSE(device.empty());
    struct Case {
        QString port;
        bool failThread;
        QString text;
    } cases[] = {
        // The message names the port, then says what is wrong, with the system's reason.
        {"COM99", false, "Open serial port COM99\r\nthere is no such serial port"},
        {"/no/such/device", false,
         "Open serial port /no/such/device\r\nno such device (No such file or directory)"},
        {QDir::tempPath(), false,
         "Open serial port " + QDir::tempPath() + "\r\nnot a serial device (Is a directory)"},
        {"/dev/null", false,
         "GetCommState -> serial port /dev/null\r\nnot a serial device: it has no line settings "
         "(Inappropriate ioctl for device)"},
        {QString::fromStdString(device), true, "Can't start the GPS read thread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        messages.clear();
        gps.FailNextThreadStart = c.failThread;
        answer(c.port, kGpsConnect);
        EXPECT_EQ(RunGpsConnection(gps), -1);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].first, "Error");
        EXPECT_EQ(messages.messages[0].second, c.text);
        EXPECT_EQ(gps.GPS_Serial_Port_Open, 0);
        EXPECT_EQ(gps.GPS_Read_Thread_Runing, 0);
        EXPECT_FALSE(frame.running(cmd::TimerGps));
        EXPECT_EQ(OpenDescriptorsOf(device), 0);
    }
}

// A sentence with its right checksum: "$" + body + "*hh" + CR LF.
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// What one read brings, as the dialogs report it.
TEST(GpsReadVerdict, PositionNoFixCorruptOrNothing) {
    const std::string good = "$GPRMC,210818,A,3341.9565,N,11155.4531,W,0.000,0.0,021000,12.3,E*5D\r\n";
    ASSERT_EQ(Sentence("GPRMC,210818,A,3341.9565,N,11155.4531,W,0.000,0.0,021000,12.3,E"), good);
    std::string badSum = good;
    badSum.replace(badSum.find("*5D"), 3, "*5E");
    // A field that is no number, under a right checksum.
    const std::string damaged =
        Sentence("GPRMC,210818,A,33x1.9565,N,11155.4531,W,0.000,0.0,021000,12.3,E");
    const std::string noFix = Sentence("GPGGA,123519,,,,,0,00,,,M,,M,,");
    struct Case {
        const char* what;
        std::string bytes;
        GpsReadStatus status;
    } cases[] = {
        {"a fix", good, GpsReadStatus::Position},
        {"nothing", "", GpsReadStatus::NothingReceived},
        {"wrong checksum", badSum, GpsReadStatus::Corrupt},
        {"damaged field", damaged, GpsReadStatus::Corrupt},
        {"no fix", noFix, GpsReadStatus::NoFix},
        {"no fix beside a damaged sentence", badSum + noFix, GpsReadStatus::NoFix},
        {"a fix beside a damaged sentence", badSum + good, GpsReadStatus::Position},
        {"no sentence", "$GPGSV,3,1,11,03,03,111,00,04,15,270,00*7", GpsReadStatus::NoSentence},
        {"noise", "\x7f\x01garbage at the wrong speed", GpsReadStatus::NoSentence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpsPosition p;
        EXPECT_EQ(GpsReadVerdict(c.bytes.data(), c.bytes.size(), p), c.status);
    }
    // The words, in both languages.
    G().LanguageFlag = 0;
    EXPECT_EQ(GpsStatusText(GpsReadStatus::Corrupt, 0),
              "the data of its last read were corrupt (wrong checksum or damaged fields)");
    EXPECT_EQ(GpsStatusText(GpsReadStatus::ReceiverGone, EIO),
              "the receiver is gone: the device hung up (Input/output error); Korvane tries again "
              "every 3 seconds");
    G().LanguageFlag = 1;
    EXPECT_EQ(GpsStatusText(GpsReadStatus::Corrupt, 0),
              QString::fromUtf8("最近一次读入的数据已损坏 (校验和错误或字段损坏)"));
    EXPECT_EQ(GpsStatusText(GpsReadStatus::ReceiverGone, ENOENT),
              QString::fromUtf8("GPS 接收器已断开: 设备已被移除 (No such file or directory); 每 3 "
                                "秒重试一次"));
    G().LanguageFlag = 0;
}

// The receiver's device end goes away (hang-up), its path vanishes and comes back: the user is
// told, the reader keeps trying, and the receiver that returns on the same path is read again
// without Disconnect and Connect. Corrupt data is called so.
TEST_F(GpsTest, AReceiverThatGoesAwayIsToldAndPickedUpAgain) {
    // The port is a link, as /dev/serial/by-id/... names a USB receiver.
    const std::string first = openTerminal();
    ASSERT_FALSE(first.empty());
    char folder[] = "/tmp/korvane-gps-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/receiver";
    ASSERT_EQ(::symlink(first.c_str(), link.c_str()), 0);
    struct Cleanup {
        std::string link, folder;
        ~Cleanup() {
            ::unlink(link.c_str());
            ::rmdir(folder.c_str());
        }
    } cleanup{link, folder};
    const std::string fix =
        "$GPRMC,210818,A,3341.9565,N,11155.4531,W,0.000,0.0,021000,12.3,E*5D\r\n";
    auto status = [this] {
        int error = 0;
        const GpsReadStatus s = gps.lastRead(&error);
        return std::make_pair(s, error);
    };

    answer(QString::fromStdString(link), kGpsConnect);
    ASSERT_EQ(RunGpsConnection(gps), 0);
    ASSERT_TRUE(WaitFor([this] { return gps.GPS_Read_Thread_Runing == 1; }));
    send(fix);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([this] { return gps.GPS_Data_Available == 1; }));

    // Wrong checksums only: "corrupt", not "no fix".
    send("$GPRMC,210818,A,3341.9565,N,11155.4531,W,0.000,0.0,021000,12.3,E*00\r\n");
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([&] { return status().first == GpsReadStatus::Corrupt; }));
    GoToModel goTo;
    goTo.open(1, 1, 1, &gps);
    EXPECT_TRUE(goTo.GpsStale);
    EXPECT_EQ(goTo.GpsNote, "Last known position of the GPS receiver: the data of its last read "
                            "were corrupt (wrong checksum or damaged fields)");

    // The device end is closed: a hang-up.
    ::close(master);
    master = -1;
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([&] { return status().first == GpsReadStatus::ReceiverGone; }));
    EXPECT_EQ(status().second, EIO);
    EXPECT_EQ(gps.GPS_Serial_Port_Open, 0);
    EXPECT_EQ(gps.GPS_Read_Thread_Runing, 1);
    EXPECT_EQ(OpenDescriptorsOf(first), 0); // let go, so the path can come back
    const QString gone = "the receiver is gone: the device hung up (Input/output error); Korvane "
                         "tries again every 3 seconds";
    EXPECT_TRUE(GpsInformationText(gps).endsWith("GPS_Exit_Read_Thread = No\r\nGPS receiver: " +
                                                 gone + "\r\n"))
        << GpsInformationText(gps).toStdString();
    goTo.open(1, 1, 1, &gps);
    EXPECT_EQ(goTo.GpsNote, "Last known position of the GPS receiver: " + gone);
    GpsConnectionModel model;
    model.open(gps);
    EXPECT_EQ(model.Request, kGpsConnect); // still connected: it waits for the receiver

    // The path vanishes: still gone, now "removed".
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([&] { return status().second == ENOENT; }));
    EXPECT_EQ(status().first, GpsReadStatus::ReceiverGone);

    // A receiver comes back on the same path: read again at the next ticks.
    const std::string second = openTerminal();
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(::symlink(second.c_str(), link.c_str()), 0);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([this] { return gps.GPS_Serial_Port_Open == 1; }));
    EXPECT_EQ(OpenDescriptorsOf(second), 1);
    const std::string north = Sentence("GPGLL,4916.45,N,12311.12,W,225444,A");
    send(north);
    ASSERT_TRUE(tick());
    GpsReading r;
    ASSERT_TRUE(WaitFor([&] { return gps.reading(r) && r.current; }));
    EXPECT_EQ(r.status, GpsReadStatus::Position);
    EXPECT_EQ(r.position.latHemisphere(), 'N');
    EXPECT_TRUE(GpsInformationText(gps).endsWith("GPS_Exit_Read_Thread = No\r\n"));

    // A receiver that vanishes while its other end stays open (the link removed) is gone too.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(WaitFor([&] { return status().first == GpsReadStatus::ReceiverGone; }));
    EXPECT_EQ(status().second, ENODEV);
    EXPECT_EQ(OpenDescriptorsOf(second), 0);

    // Disconnect ends it all; nothing is left to say.
    answer(QString::fromStdString(link), kGpsDisconnect);
    ASSERT_EQ(RunGpsConnection(gps), 0);
    EXPECT_EQ(gps.GPS_Read_Thread_Runing, 0);
    EXPECT_EQ(status().first, GpsReadStatus::None);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(GpsTest, CancelChangesNothing) {
    const std::string device = openTerminal();
    dialogs.answers.insert({kGpsDialogTemplate, {false, [&device](void* m) {
                                                     auto* model =
                                                         static_cast<GpsConnectionModel*>(m);
                                                     model->Port = QString::fromStdString(device);
                                                     model->Request = kGpsConnect;
                                                 }}});
    EXPECT_EQ(RunGpsConnection(gps), 0);
    EXPECT_EQ(gps.PortName, "COM1");
    EXPECT_EQ(gps.ConnectRequest, kGpsDisconnect);
    EXPECT_EQ(gps.GPS_Serial_Port_Open, 0);
    EXPECT_FALSE(frame.running(cmd::TimerGps));
    EXPECT_EQ(GpsInformationText(gps), "GPS_Data_Available = No\r\n"
                                       "GPS_Serial_Port_Open = No\r\n"
                                       "GPS_Read_Thread_Runing = No\r\n"
                                       "GPS_Exit_Read_Thread = No\r\n");
}

TEST(SerialDevicePath, NamesAndPaths) {
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath("/dev/pts/7"), "/dev/pts/7");
    const std::vector<std::string> devices = SerialDevices();
    for (size_t i = 0; i < devices.size() && i < 3; ++i)
        EXPECT_EQ(SerialDevicePath("COM" + std::to_string(i + 1)), devices[i]);
    EXPECT_EQ(SerialDevicePath("COM" + std::to_string(devices.size() + 1)), "");
    EXPECT_EQ(SerialDevicePath("COM0"), "");
    EXPECT_EQ(SerialDevicePath("LPT1"), "");
    // USB adapters come before the built-in ports.
    auto firstOf = [&devices](const char* prefix) {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].rfind(prefix, 0) == 0) return int(i);
        return -1;
    };
    if (firstOf("/dev/ttyUSB") >= 0 && firstOf("/dev/ttyS") >= 0) {
        EXPECT_LT(firstOf("/dev/ttyUSB"), firstOf("/dev/ttyS"));
    }
}

} // namespace
} // namespace kv
