// The GPS receiver on a serial port: the one program-wide receiver state, the reader thread
// and connecting / disconnecting.
//
// Two threads share this state: the user-interface thread (the GPS Connection dialog, the
// frame's timer 313, connect and disconnect) and the reader. The flags are atomic words, each
// written by one side. The reader waits on a condition variable until the timer's tick or a
// disconnect wakes it (no polling), reads what has arrived, and publishes a decoded position as
// a whole under a lock; a reader of the position never sees half of an update. The port is
// closed only after the reader thread has ended and been joined.
#pragma once

#include "geo/Nmea.h"
#include "platform/Commands.h"
#include "platform/SerialPort.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

inline constexpr int kGpsConnect = 312, kGpsDisconnect = 311;
// The frame's timer cmd::TimerGps asks for one read every kGpsTimerInterval milliseconds.
inline constexpr int kGpsTimerInterval = 3000;

// What one read of the receiver brought.
enum class GpsReadStatus {
    None,            // no read yet
    Position,        // a position
    NothingReceived, // no byte arrived
    NoSentence,      // bytes, but no complete GGA, RMC or GLL sentence
    NoFix,           // sentences that report no fix
    Corrupt,         // sentences with a wrong checksum, damaged or impossible fields
    ReceiverGone,    // the device hung up, failed or left its path; tried again on every tick
};

// What the user-interface thread reads of the reader's work.
struct GpsReading {
    GpsPosition position;
    // The last read request found this position. False once a later read brought no usable
    // sentence (no fix, nothing received, corrupt data, the receiver gone): the position is then
    // the last known one, and `status` says why.
    bool current = false;
    long long count = 0; // positions published since the program started
    GpsReadStatus status = GpsReadStatus::None;
    int goneError = 0; // ReceiverGone: the system's error number (EIO hang-up, ENOENT, ...)
};

// What a read of `n` bytes brings (n = 0: nothing received); `position` is filled for
// GpsReadStatus::Position. A buffer with both sentences without a fix and damaged ones reports
// NoFix: the receiver speaks, it only has no position.
GpsReadStatus GpsReadVerdict(const char* buffer, std::size_t n, GpsPosition& position);

// Why the receiver gave no current position, in words of the current language ("it had no
// fix at its last read", "the receiver is gone (...); Korvane tries again every 3 seconds").
// Empty for Position and None.
QString GpsStatusText(GpsReadStatus status, int goneError);

// Why a serial port could not be opened or read, in words of the current language, with the
// system's own reason in brackets: "no such device (No such file or directory)".
QString SerialFailureText(int failure, int error);

class GpsState {
public:
    // Port name as the user typed it: "COM1" (the default), "COM2", ... or a device path.
    QString PortName = QStringLiteral("COM1");
    int ConnectRequest = kGpsDisconnect; // chosen in the GPS Connection dialog
    int Baud = 4800;

    std::atomic<int> GPS_Serial_Port_Open{0};
    std::atomic<int> GPS_Read_Thread_Runing{0};
    std::atomic<int> GPS_Exit_Read_Thread{0};
    std::atomic<int> GPS_Data_Available{0};

    GpsState() = default;
    ~GpsState(); // disconnects
    GpsState(const GpsState&) = delete;
    GpsState& operator=(const GpsState&) = delete;

    // Acts on ConnectRequest (user-interface thread). Connect: open the port, start timer 313
    // on the frame, start the reader; every failure is shown (title "Error") and undone. 0 or
    // -1. Disconnect: see disconnect().
    int apply();
    // Opens and sets up the port named by PortName; 0, or -1 after its message.
    int openPort();
    // Closes the port; refused (-1) while the reader runs.
    int closePort();
    // Ends and joins the reader, stops the timer, closes the port. Safe to call in any state.
    void disconnect();
    // The timer's tick: one read request, and the reader is woken.
    void requestRead();

    // A copy of the last published position; false (and nothing copied) while no position is
    // available.
    bool reading(GpsReading& out) const;
    // What the last read brought (with the error number when the receiver is gone), whether or
    // not a position was ever published; None while disconnected.
    GpsReadStatus lastRead(int* goneError = nullptr) const;
    // Connected: the reader runs (reading, or waiting for a receiver that is gone to return).
    bool connected() const { return GPS_Read_Thread_Runing == 1 || GPS_Serial_Port_Open == 1; }
    bool readRequestPending() const { return readRequest_.load(); }

    // Test hook: the next reader start fails as if the system had no thread to give.
    bool FailNextThreadStart = false;

private:
    void run(); // the reader thread's body
    // The outcome of one read: a position, or why there is none.
    void publish(const GpsPosition* position, GpsReadStatus status, int goneError = 0);

    SerialPort port_;
    std::string device_; // the device path opened at Connect; the reader opens it again
    std::thread thread_;
    std::atomic<int> readRequest_{0};
    mutable std::mutex mutex_; // guards the wake-up and the published reading
    std::condition_variable wake_;
    GpsReading published_;
};

// The program's receiver.
GpsState& Gps();

// The GPS Connection dialog's information text in the current language (CR LF line ends).
QString GpsInformationText(const GpsState& gps);

// Six position texts (latitude degrees, minutes, seconds, longitude degrees, minutes,
// seconds) of a position, as the dialogs show them.
std::array<QString, 6> GpsPositionTexts(const GpsPosition& position);

} // namespace kv
