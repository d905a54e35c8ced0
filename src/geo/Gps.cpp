/*
 * Implements the one program-wide GPS receiver. apply() opens the serial port, starts the frame's
 * GPS timer and then the reader thread. Each timer tick sets a read request and wakes the reader,
 * which reads once, classifies the bytes with GpsReadVerdict and publishes the outcome under the
 * mutex. disconnect() sets the exit flag under the same lock, wakes and joins the reader, and only
 * then closes the port. The remaining functions turn statuses and serial failures into the words
 * the GPS Connection dialog shows.
 */
#include "geo/Gps.h"

#include "platform/AppGlobals.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kv {

// A function-local static is built on the first call and destroyed at program exit, when its
// destructor disconnects.
GpsState& Gps() {
    static GpsState state;
    return state;
}

// The reader must be joined before the std::thread member is destroyed, because destroying a
// joinable std::thread calls std::terminate.
GpsState::~GpsState() {
    disconnect();
}

int GpsState::openPort() {
    const QString error = QStringLiteral("Error");
    const std::string path = SerialDevicePath(PortName.toStdString());
    // An empty path means SerialDevicePath could not map PortName, so no open is tried and the
    // reason reads "there is no such serial port".
    if (path.empty() || !port_.open(path, Baud)) {
        // The system's own words, then what is wrong in ours, on a line of their own.
        const QString why = QStringLiteral("\r\n") +
                            (path.empty() ? Tx("there is no such serial port", "没有这个串行口")
                                          : SerialFailureText(port_.failure(), port_.error()));
        // The lead words name the step that failed. TimeoutsRefused is the one case that leaves
        // out the port name.
        switch (port_.failure()) {
        case SerialPort::GetStateFailed:
            ShowMessage(error, QStringLiteral("GetCommState -> serial port ") + PortName + why);
            break;
        case SerialPort::SetStateFailed:
            ShowMessage(error, QStringLiteral("SetCommState -> serial port ") + PortName + why);
            break;
        case SerialPort::TimeoutsRefused:
            ShowMessage(error, QStringLiteral("Can't set interval timeouts") + why);
            break;
        default:
            ShowMessage(error, QStringLiteral("Open serial port ") + PortName + why);
            break;
        }
        GPS_Serial_Port_Open = 0;
        return -1;
    }
    // The path is kept so the reader can open the same device again after it hangs up.
    device_ = path;
    GPS_Serial_Port_Open = 1;
    return 0;
}

int GpsState::closePort() {
    // Refused while the reader thread exists, since the reader reads and closes port_ itself.
    if (thread_.joinable()) return -1;
    port_.close();
    GPS_Serial_Port_Open = 0;
    return 0;
}

int GpsState::apply() {
    // Any value other than kGpsConnect, kGpsDisconnect included, disconnects.
    if (ConnectRequest != kGpsConnect) {
        disconnect();
        return 0;
    }
    if (thread_.joinable()) {
        // Connected already (perhaps waiting for a receiver that is gone): look again now.
        requestRead();
        return 0;
    }
    // A port opened by openPort without a reader is left as it is, and no reader is started.
    if (GPS_Serial_Port_Open) return 0;
    if (openPort() < 0) return -1;
    {
        // Clears the outcome of an earlier connection so lastRead does not report it for this one.
        std::lock_guard lock(mutex_);
        published_.status = GpsReadStatus::None;
        published_.goneError = 0;
    }

    if (FrameLink* frame = Frame())
        frame->startFrameTimer(cmd::TimerGps, kGpsTimerInterval, [this] { requestRead(); });
    // The flags are reset before the thread starts so its first wait does not see an old exit or
    // read request.
    readRequest_ = 0;
    GPS_Read_Thread_Runing = 0;
    GPS_Exit_Read_Thread = 0;

    bool started = false;
    // The test hook fails exactly one start: it is cleared at once, whether or not it was used.
    if (!FailNextThreadStart) {
        try {
            thread_ = std::thread([this] { run(); });
            started = true;
        } catch (const std::system_error&) {
        }
    }
    FailNextThreadStart = false;
    // Undoes the steps in reverse. closePort succeeds here because no thread is joinable.
    if (!started) {
        if (FrameLink* frame = Frame()) frame->stopFrameTimer(cmd::TimerGps);
        closePort();
        ShowMessage(QStringLiteral("Error"),
                    Tx("Can't start the GPS read thread", "无法启动GPS数据读入线程"));
        return -1;
    }
    return 0;
}

void GpsState::disconnect() {
    // The timer is stopped only if something was connected, so disconnecting an idle state leaves
    // the frame's timers alone.
    if (FrameLink* frame = Frame(); frame && (thread_.joinable() || GPS_Serial_Port_Open))
        frame->stopFrameTimer(cmd::TimerGps);
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            GPS_Exit_Read_Thread = 1;
        }
        wake_.notify_all();
        thread_.join();
    }
    readRequest_ = 0;
    port_.close();
    GPS_Serial_Port_Open = 0;
}

void GpsState::requestRead() {
    {
        // Taken under the lock for the same reason as the exit flag. Several ticks before the
        // reader wakes merge into one read.
        std::lock_guard lock(mutex_);
        readRequest_ = 1;
    }
    wake_.notify_one();
}

bool GpsState::reading(GpsReading& out) const {
    // A lock-free early out: the flag is set after the first published position and cleared when
    // the reader ends.
    if (!GPS_Data_Available) return false;
    std::lock_guard lock(mutex_);
    out = published_;
    return true;
}

GpsReadStatus GpsState::lastRead(int* goneError) const {
    std::lock_guard lock(mutex_);
    if (goneError) *goneError = published_.goneError;
    return published_.status;
}

void GpsState::publish(const GpsPosition* position, GpsReadStatus status, int goneError) {
    {
        std::lock_guard lock(mutex_);
        // A read without a position keeps the last known one but marks it not current. Only real
        // positions raise count.
        if (position) {
            published_.position = *position;
            published_.current = true;
            ++published_.count;
        } else {
            published_.current = false;
        }
        published_.status = status;
        published_.goneError = goneError;
    }
    // Set after the lock is released, so reading() can find the flag set only once published_
    // holds a position.
    if (position) GPS_Data_Available = 1;
}

void GpsState::run() {
    readRequest_ = 0;
    GPS_Read_Thread_Runing = 1;
    char buffer[kGpsReadSize];
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // The predicate guards against spurious wake-ups. The exit flag is tested first, so a
            // disconnect wins over a pending read.
            wake_.wait(lock, [this] { return GPS_Exit_Read_Thread || readRequest_; });
            if (GPS_Exit_Read_Thread) break;
            readRequest_ = 0;
        }
        // The port is closed only after a failed read or a failed reopen, so the reader tries the
        // saved path again once per tick until it opens.
        if (!port_.isOpen()) {
            // The receiver went away: look for it on its path again at every tick.
            if (!port_.open(device_, Baud)) {
                publish(nullptr, GpsReadStatus::ReceiverGone, port_.error());
                continue;
            }
            GPS_Serial_Port_Open = 1;
        }
        // A read of 0 bytes goes on to GpsReadVerdict, which reports NothingReceived.
        const long n = port_.read(buffer, sizeof buffer);
        if (n < 0) {
            // Hung up or vanished: let go of the device so it can come back on the same path.
            const int why = port_.error();
            port_.close();
            GPS_Serial_Port_Open = 0;
            publish(nullptr, GpsReadStatus::ReceiverGone, why);
            continue;
        }
        GpsPosition position;
        const GpsReadStatus status = GpsReadVerdict(buffer, size_t(n), position);
        if (status != GpsReadStatus::Position) {
            publish(nullptr, status);
            continue;
        }
        publish(&position, status);
        // What waited in the port is older than the position just taken.
        port_.purge();
    }
    // After an exit, reading() returns false and lastRead() returns None until the next connection
    // publishes again.
    GPS_Data_Available = 0;
    readRequest_ = 0;
    {
        std::lock_guard lock(mutex_);
        published_.status = GpsReadStatus::None;
        published_.goneError = 0;
    }
    GPS_Read_Thread_Runing = 0;
}

// A buffer that decodes fully wins outright. Otherwise at most 64 sentences are scanned. Example:
// one RMC with no fix plus one with a bad checksum gives NoFix, since noFix is tested before
// corrupt. Sentences with any other verdict give NoSentence.
GpsReadStatus GpsReadVerdict(const char* buffer, std::size_t n, GpsPosition& position) {
    if (n == 0) return GpsReadStatus::NothingReceived;
    if (NmeaDecode(buffer, n, position) == 1) return GpsReadStatus::Position;
    constexpr int kSentences = 64;
    NmeaSentence found[kSentences];
    const int count = NmeaScan(buffer, n, found, kSentences);
    bool noFix = false, corrupt = false;
    for (int i = 0; i < count; ++i) {
        switch (found[i].verdict) {
        case NmeaVerdict::NoFix:
            noFix = true;
            break;
        case NmeaVerdict::Checksum:
        case NmeaVerdict::OutOfRange:
        case NmeaVerdict::Malformed:
            corrupt = true;
            break;
        default:
            break;
        }
    }
    if (noFix) return GpsReadStatus::NoFix;
    if (corrupt) return GpsReadStatus::Corrupt;
    return GpsReadStatus::NoSentence;
}

// The failure kind picks the words. For GetStateFailed and Gone the errno refines them, and for
// open failures (default) the errno alone decides. Example: default with EBUSY gives "the device
// is in use by another program (" followed by strerror(EBUSY) and ")". An error of 0 adds no
// brackets.
QString SerialFailureText(int failure, int error) {
    QString words;
    switch (failure) {
    case SerialPort::NotADevice:
        words = Tx("not a serial device", "不是串行设备");
        break;
    case SerialPort::GetStateFailed:
        words = error == ENOTTY ? Tx("not a serial device: it has no line settings",
                                     "不是串行设备: 没有线路设置")
                                : Tx("its line settings cannot be read", "无法读取线路设置");
        break;
    case SerialPort::SetStateFailed:
        words = Tx("the device refused the line settings", "设备拒绝了线路设置");
        break;
    case SerialPort::TimeoutsRefused:
        words = Tx("the device cannot return reads at once", "设备不支持立即返回的读取");
        break;
    case SerialPort::Gone:
        words = error == EIO ? Tx("the device hung up", "设备已挂断")
                : error == ENODEV || error == ENXIO || error == ENOENT
                    ? Tx("the device was removed", "设备已被移除")
                    : Tx("the device failed", "设备出错");
        break;
    default:
        switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            words = Tx("no such device", "没有这个设备");
            break;
        case EACCES:
        case EPERM:
            words = Tx("no permission to use the device", "没有使用该设备的权限");
            break;
        case EBUSY:
            words = Tx("the device is in use by another program", "设备正被其他程序使用");
            break;
        default:
            words = Tx("the device cannot be opened", "无法打开设备");
            break;
        }
        break;
    }
    if (error != 0) words += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) +
                             QLatin1Char(')');
    return words;
}

// ReceiverGone example: kGpsTimerInterval 3000 / 1000 = 3, so the text ends "tries again every 3
// seconds".
QString GpsStatusText(GpsReadStatus status, int goneError) {
    switch (status) {
    case GpsReadStatus::None:
    case GpsReadStatus::Position:
        return {};
    case GpsReadStatus::NothingReceived:
        return Tx("nothing was received at its last read", "最近一次读入没有收到数据");
    case GpsReadStatus::NoSentence:
        return Tx("its last read held no position sentence", "最近一次读入没有位置语句");
    case GpsReadStatus::NoFix:
        return Tx("it had no fix at its last read", "最近一次读入没有定位");
    case GpsReadStatus::Corrupt:
        return Tx("the data of its last read were corrupt (wrong checksum or damaged fields)",
                  "最近一次读入的数据已损坏 (校验和错误或字段损坏)");
    case GpsReadStatus::ReceiverGone:
        return Tx("the receiver is gone: %1; Korvane tries again every %2 seconds",
                  "GPS 接收器已断开: %1; 每 %2 秒重试一次")
            .arg(SerialFailureText(SerialPort::Gone, goneError))
            .arg(kGpsTimerInterval / 1000);
    }
    // Reached only by a status value outside the enumerators handled above.
    return {};
}

// The six parts are converted in order: latitude degrees, minutes and seconds, then the same for
// longitude.
std::array<QString, 6> GpsPositionTexts(const GpsPosition& p) {
    std::array<QString, 6> t;
    for (size_t i = 0; i < 6; ++i)
        t[i] = QString::number(p.parts[i]);
    return t;
}

QString GpsInformationText(const GpsState& gps) {
    // LanguageFlag 1 selects Chinese. Any other value selects English.
    const bool chinese = G().LanguageFlag == 1;
    const QString crlf = QStringLiteral("\r\n");
    auto yesNo = [](int flag) { return flag ? QStringLiteral(" = Yes") : QStringLiteral(" = No"); };
    QString text;
    GpsReading r;
    if (gps.reading(r)) {
        const std::array<QString, 6> t = GpsPositionTexts(r.position);
        // Field slots 1 and 3 hold the hemisphere letters of latitude and longitude, read as C
        // strings.
        const QString ns = QString::fromLatin1(r.position.fields.slot[1].data());
        const QString ew = QString::fromLatin1(r.position.fields.slot[3].data());
        const QString degree = chinese ? QStringLiteral("度 ") : QStringLiteral("\u00B0 ");
        // Builds one line such as "lead 12° 30' 5\" N)" from the three parts that start at
        // `first`: latitude starts at 0, longitude at 3.
        auto line = [&](const QString& lead, int first, const QString& hemisphere) {
            return lead + t[size_t(first)] + degree + t[size_t(first + 1)] + QStringLiteral("' ") +
                   t[size_t(first + 2)] + QStringLiteral("\" ") + hemisphere + QStringLiteral(")") +
                   crlf;
        };
        if (chinese) {
            text = QStringLiteral("GPS_数据有效 = Yes") + crlf;
            text += line(QStringLiteral("纬度 ("), 0, ns) + line(QStringLiteral("经度 ("), 3, ew);
            text += QStringLiteral("注: 使用 [移至] 功能可到达当前GPS") + crlf +
                    QStringLiteral("在地图上的位置") + crlf + crlf;
        } else {
            text = QStringLiteral("GPS_Data_Available = Yes") + crlf;
            text += line(QStringLiteral("latitude\t("), 0, ns) +
                    line(QStringLiteral("longitude\t("), 3, ew);
            text += QStringLiteral("Note: Using [Go To] to reach GPS current position on the map") +
                    crlf + crlf;
        }
    } else {
        text = (chinese ? QStringLiteral("GPS_数据有效 = No")
                        : QStringLiteral("GPS_Data_Available = No")) +
               crlf;
    }
    text +=
        (chinese ? QStringLiteral("GPS设备的串行通信口") : QStringLiteral("GPS_Serial_Port_Open")) +
        yesNo(gps.GPS_Serial_Port_Open) + crlf;
    text += (chinese ? QStringLiteral("GPS_运行数据读入线程")
                     : QStringLiteral("GPS_Read_Thread_Runing")) +
            yesNo(gps.GPS_Read_Thread_Runing) + crlf;
    text += (chinese ? QStringLiteral("GPS_退出数据读入线程")
                     : QStringLiteral("GPS_Exit_Read_Thread")) +
            yesNo(gps.GPS_Exit_Read_Thread) + crlf;
    // While connected, why the last read gave no position.
    int goneError = 0;
    // Read separately from reading(), so a reason still shows when no position was ever published.
    const GpsReadStatus last = gps.lastRead(&goneError);
    const QString why = GpsStatusText(last, goneError);
    if (!why.isEmpty())
        text += (chinese ? QStringLiteral("GPS 接收器: ") : QStringLiteral("GPS receiver: ")) +
                why + crlf;
    return text;
}

} // namespace kv
