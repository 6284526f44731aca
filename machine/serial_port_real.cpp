// The real serial port on top of cxx-serial: the only file that sees the library. Every
// exception the library throws during I/O becomes a PortError, since it reports an unplugged
// adapter with the same SerialException as any other failure.
#include "serial_port.h"

#include "last_resort.h"

#ifndef HAVE_STDINT_H
#define HAVE_STDINT_H 1  // serial.h otherwise wants its own v8stdint.h, which Debian does not ship
#endif
#include <serial.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv {
namespace {

constexpr std::uint32_t READ_TIMEOUT_MS = 50;
// A write waits in slices of this length until every byte is out (no overall timeout).
constexpr std::uint32_t WRITE_SLICE_MS = 200;

// The library's message without its source file and line ("..., file unix.cc, line 151.").
std::string without_source(std::string what) {
    std::size_t at = what.rfind(", file ");
    if (at != std::string::npos) what.erase(at);
    for (const char* prefix : {"IO Exception: ", "IO Exception "})
        if (what.rfind(prefix, 0) == 0) what.erase(0, std::strlen(prefix));
    return what;
}

const char* const UNPLUGGED = "uredot ne odgovara (kabelot e izvaden ili masinata e isklucena?)";

// What a person at the machine can act on, in the program's language; the system's own
// words follow for the rarer cases.
std::string plain_error(int errnum, const std::string& what) {
    switch (errnum) {
        case ENOENT: return "nema takov ured (prikluci ja masinata ili izberi drug port)";
        case EACCES:
        case EPERM:
            return "nema dozvola za portot (na Linux dodaj go korisnikot vo grupata 'dialout' i najavi se odnovo)";
        case EBUSY: return "portot go koristi druga programa";
        case ENXIO:
        case ENODEV:
        case EIO: return UNPLUGGED;
        default: break;
    }
    if (errnum > 0) return std::string("sistemska greska ") + std::to_string(errnum) + ": " + std::strerror(errnum);
    return without_source(what);
}

class RealSerialPort final : public SerialPort {
public:
    RealSerialPort(const std::string& device, int baud) {
        serial::Timeout timeout(serial::Timeout::max(), READ_TIMEOUT_MS, 0, WRITE_SLICE_MS, 0);
        try {
            port_ = std::make_unique<serial::Serial>(device, static_cast<std::uint32_t>(baud), timeout,
                                                     serial::eightbits, serial::parity_none,
                                                     serial::stopbits_one, serial::flowcontrol_none);
        } catch (serial::IOException& e) {
            throw PortError(plain_error(e.getErrorNumber(), e.what()), without_source(e.what()));
        } catch (const std::exception& e) {
            throw PortError(without_source(e.what()));
        }
        if (!port_->isOpen()) throw PortError("portot ne se otvori");
        open_ = true;
#ifndef _WIN32
        // A second descriptor on the same device for the last-resort hold of a dying program:
        // the library keeps its own out of reach. Opening a tty that is open already changes
        // none of its settings and does not toggle DTR.
        hold_fd_ = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (hold_fd_ >= 0) last_resort::watch(hold_fd_);
#endif
    }

    ~RealSerialPort() override { close(); }

private:
    template <class F>
    auto guarded(F&& f) {
        if (!open_) throw PortError("portot e zatvoren");
        try {
            return f();
        } catch (serial::IOException& e) {
            throw PortError(plain_error(e.getErrorNumber(), e.what()), without_source(e.what()));
        } catch (const std::exception& e) {
            // The library says an unplugged adapter as "device reports readiness to read but
            // returned no data" (a SerialException without an error number).
            throw PortError(UNPLUGGED, without_source(e.what()));
        }
    }

public:
    bool is_open() const override { return open_; }

    std::size_t in_waiting() override {
        return guarded([&] { return port_->available(); });
    }

    std::string read(std::size_t n) override {
        return guarded([&] {
            std::string out;
            port_->read(out, n);
            return out;
        });
    }

    void write(const std::string& bytes) override {
        guarded([&] {
            std::size_t sent = 0;
            while (sent < bytes.size()) {
                sent += port_->write(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sent,
                                     bytes.size() - sent);
            }
            return sent;
        });
    }

    void close() override {
        if (!open_.exchange(false)) return;
#ifndef _WIN32
        if (hold_fd_ >= 0) {
            last_resort::unwatch(hold_fd_);
            ::close(hold_fd_);
            hold_fd_ = -1;
        }
#endif
        try {
            port_->close();
        } catch (const std::exception&) {
            // A port that fails to close is gone all the same.
        }
    }

private:
    std::unique_ptr<serial::Serial> port_;
    std::atomic<bool> open_{false};
    int hold_fd_ = -1;  // for the last resort; -1 when there is none
};

}  // namespace

std::unique_ptr<SerialPort> open_serial_port(const std::string& device, int baud) {
    return std::make_unique<RealSerialPort>(device, baud);
}

std::vector<std::pair<std::string, std::string>> system_serial_ports() {
    std::vector<std::pair<std::string, std::string>> out;
    try {
        for (const auto& p : serial::list_ports()) out.emplace_back(p.port, p.description);
    } catch (const std::exception&) {
        // No enumeration means no system ports; the virtual machine is still offered.
    }
    return out;
}

}  // namespace kv
