// A serial port for reading a GPS receiver: POSIX termios, raw bytes, reads that return at once
// with whatever has arrived.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kv {

// Device path for a port name as the user types it. A path is taken as it is
// ("/dev/ttyUSB0", "/dev/pts/3"); "COM1", "COM2", ... name the first, second, ... serial
// device present, USB adapters (/dev/ttyUSB*) first, then USB modems (/dev/ttyACM*), then
// the built-in ports (/dev/ttyS*), each group in number order. "" when there is no such device.
std::string SerialDevicePath(const std::string& portName);

// The serial devices in the order "COMn" counts them.
std::vector<std::string> SerialDevices();

class SerialPort {
public:
    enum Failure {
        None,
        OpenFailed,      // missing, not a character device, busy or not allowed
        GetStateFailed,  // the line settings cannot be read
        SetStateFailed,  // the line settings cannot be set
        TimeoutsRefused, // the device does not keep "return at once" reads
        NotADevice,      // the path names a file or folder, not a character device
        Gone,            // the open device hung up, failed or left its path (see read())
    };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the character device `path` for reading and writing, exclusively (no other program
    // may open it while we hold it), sets `baud` (4800, 9600, ... 115200), 8 data bits, no
    // parity, 1 stop bit, raw bytes, and reads that return at once. Returns false with
    // failure() set; the port is then closed again.
    bool open(const std::string& path, int baud = 4800);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    Failure failure() const { return failure_; }
    // The system's error number of the last failure (0 when it has none), for the reason.
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // Up to `capacity` bytes of what has arrived; 0 when nothing has, -1 on a read error.
    // Never waits. A device that is gone answers -1 with failure() Gone and error() saying how:
    // EIO for a hang-up (the other end closed, a USB adapter pulled), ENODEV when its path no
    // longer names the device that was opened. The port stays open until close().
    long read(char* buffer, std::size_t capacity);
    // Discards what is waiting in the receive buffer.
    void purge();

    // Whether `baud` is a rate the port can be set to.
    static bool supportedBaud(int baud);

private:
    bool stillThere();

    int fd_ = -1;
    Failure failure_ = None;
    int error_ = 0;
    std::string path_;
};

} // namespace kv
