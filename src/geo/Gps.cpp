#include "geo/Gps.h"

#include "platform/AppGlobals.h"
#include "platform/FrameLink.h"
#include "platform/Messages.h"

#include <system_error>

namespace kv {

GpsState& Gps() {
    static GpsState state;
    return state;
}

GpsState::~GpsState() {
    disconnect();
}

int GpsState::openPort() {
    const QString error = QStringLiteral("Error");
    const std::string path = SerialDevicePath(PortName.toStdString());
    if (path.empty() || !port_.open(path, Baud)) {
        switch (port_.failure()) {
        case SerialPort::GetStateFailed:
            ShowMessage(error, QStringLiteral("GetCommState -> serial port ") + PortName);
            break;
        case SerialPort::SetStateFailed:
            ShowMessage(error, QStringLiteral("SetCommState -> serial port ") + PortName);
            break;
        case SerialPort::TimeoutsRefused:
            ShowMessage(error, QStringLiteral("Can't set interval timeouts"));
            break;
        default:
            ShowMessage(error, QStringLiteral("Open serial port ") + PortName);
            break;
        }
        GPS_Serial_Port_Open = 0;
        return -1;
    }
    GPS_Serial_Port_Open = 1;
    return 0;
}

int GpsState::closePort() {
    if (thread_.joinable()) return -1;
    port_.close();
    GPS_Serial_Port_Open = 0;
    return 0;
}

int GpsState::apply() {
    if (ConnectRequest != kGpsConnect) {
        disconnect();
        return 0;
    }
    if (GPS_Serial_Port_Open) return 0;
    if (openPort() < 0) return -1;

    if (FrameLink* frame = Frame())
        frame->startFrameTimer(cmd::TimerGps, kGpsTimerInterval, [this] { requestRead(); });
    readRequest_ = 0;
    GPS_Read_Thread_Runing = 0;
    GPS_Exit_Read_Thread = 0;

    bool started = false;
    if (!FailNextThreadStart) {
        try {
            thread_ = std::thread([this] { run(); });
            started = true;
        } catch (const std::system_error&) {
        }
    }
    FailNextThreadStart = false;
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
        std::lock_guard lock(mutex_);
        readRequest_ = 1;
    }
    wake_.notify_one();
}

bool GpsState::reading(GpsReading& out) const {
    if (!GPS_Data_Available) return false;
    std::lock_guard lock(mutex_);
    out = published_;
    return true;
}

void GpsState::publish(const GpsPosition* position) {
    {
        std::lock_guard lock(mutex_);
        if (position) {
            published_.position = *position;
            published_.current = true;
            ++published_.count;
        } else {
            published_.current = false;
        }
    }
    if (position) GPS_Data_Available = 1;
}

void GpsState::run() {
    readRequest_ = 0;
    GPS_Read_Thread_Runing = 1;
    char buffer[kGpsReadSize];
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return GPS_Exit_Read_Thread || readRequest_; });
            if (GPS_Exit_Read_Thread) break;
            readRequest_ = 0;
        }
        const long n = port_.read(buffer, sizeof buffer);
        if (n <= 0) {
            publish(nullptr);
            continue;
        }
        GpsPosition position;
        if (NmeaDecode(buffer, size_t(n), position) != 1) {
            publish(nullptr);
            continue;
        }
        publish(&position);
        // What waited in the port is older than the position just taken.
        port_.purge();
    }
    GPS_Data_Available = 0;
    readRequest_ = 0;
    GPS_Read_Thread_Runing = 0;
}

std::array<QString, 6> GpsPositionTexts(const GpsPosition& p) {
    std::array<QString, 6> t;
    for (size_t i = 0; i < 6; ++i)
        t[i] = QString::number(p.parts[i]);
    return t;
}

QString GpsInformationText(const GpsState& gps) {
    const bool chinese = G().LanguageFlag == 1;
    const QString crlf = QStringLiteral("\r\n");
    auto yesNo = [](int flag) { return flag ? QStringLiteral(" = Yes") : QStringLiteral(" = No"); };
    QString text;
    GpsReading r;
    if (gps.reading(r)) {
        const std::array<QString, 6> t = GpsPositionTexts(r.position);
        const QString ns = QString::fromLatin1(r.position.fields.slot[1].data());
        const QString ew = QString::fromLatin1(r.position.fields.slot[3].data());
        const QString degree = chinese ? QStringLiteral("度 ") : QStringLiteral("\u00B0 ");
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
    return text;
}

} // namespace kv
