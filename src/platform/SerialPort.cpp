#include "platform/SerialPort.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace kv {
namespace {

speed_t SpeedOf(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// "/dev/<prefix>N" entries, in number order.
std::vector<std::string> DevicesNamed(const char* prefix) {
    std::vector<std::pair<long, std::string>> found;
    const std::string p = prefix;
    if (DIR* dir = ::opendir("/dev")) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) continue;
            const std::string digits = name.substr(p.size());
            if (digits.size() > 6 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c); }))
                continue;
            found.emplace_back(std::stol(digits), "/dev/" + name);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

} // namespace

std::vector<std::string> SerialDevices() {
    std::vector<std::string> all;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::string> some = DevicesNamed(prefix);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

std::string SerialDevicePath(const std::string& portName) {
    if (portName.find('/') != std::string::npos) return portName;
    if (portName.size() > 3 && (portName[0] == 'C' || portName[0] == 'c') &&
        (portName[1] == 'O' || portName[1] == 'o') && (portName[2] == 'M' || portName[2] == 'm')) {
        const std::string digits = portName.substr(3);
        if (digits.size() <= 3 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(c); })) {
            const int n = std::stoi(digits);
            const std::vector<std::string> devices = SerialDevices();
            if (n >= 1 && size_t(n) <= devices.size()) return devices[size_t(n - 1)];
        }
    }
    return std::string();
}

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::supportedBaud(int baud) {
    return SpeedOf(baud) != B0;
}

bool SerialPort::open(const std::string& path, int baud) {
    close();
    failure_ = OpenFailed;
    error_ = path.empty() ? ENOENT : EINVAL;
    path_ = path;
    if (path.empty() || !supportedBaud(baud)) return false;
    // Every failure below keeps the system's reason and closes what was opened.
    auto fail = [this](Failure f) {
        error_ = errno;
        close();
        failure_ = f;
        return false;
    };
    // Non-blocking open: a modem line without carrier must not hang the user interface.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail(errno == EISDIR ? NotADevice : OpenFailed); // a folder is none
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(OpenFailed);
    if (!S_ISCHR(st.st_mode)) {
        errno = 0; // a plain file: nothing failed, it just is no device
        return fail(NotADevice);
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return fail(GetStateFailed);
    // Not shared: no other program opens the port while we hold it.
    if (::ioctl(fd_, TIOCEXCL) != 0) return fail(OpenFailed);
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // A read returns at once with whatever has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, SpeedOf(baud)) != 0 || ::cfsetospeed(&tio, SpeedOf(baud)) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0)
        return fail(SetStateFailed);
    termios check{};
    if (::tcgetattr(fd_, &check) != 0) return fail(TimeoutsRefused);
    if (check.c_cc[VMIN] != 0 || check.c_cc[VTIME] != 0) {
        errno = 0;
        return fail(TimeoutsRefused);
    }
    failure_ = None;
    error_ = 0;
    return true;
}

void SerialPort::close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

// The device still answers on its path: no hang-up or error is pending on it, and the path
// still names the device that was opened (a pulled USB adapter, a removed link).
bool SerialPort::stillThere() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        failure_ = Gone;
        error_ = EIO;
        return false;
    }
    struct stat opened {}, named {};
    if (::fstat(fd_, &opened) != 0 || ::stat(path_.c_str(), &named) != 0 ||
        named.st_rdev != opened.st_rdev) {
        failure_ = Gone;
        error_ = ENODEV;
        return false;
    }
    return true;
}

long SerialPort::read(char* buffer, std::size_t capacity) {
    if (fd_ < 0) {
        failure_ = Gone;
        error_ = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, capacity);
        if (n > 0) return long(n);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return stillThere() ? 0 : -1;
        // EIO: the other end hung up; ENXIO, ENODEV: the device went away.
        failure_ = Gone;
        error_ = errno;
        return -1;
    }
}

void SerialPort::purge() {
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

} // namespace kv
