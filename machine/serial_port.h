// The port the GRBL link talks through: a real serial port or the virtual machine behind the
// same five members. Bytes travel as std::string (raw octets, not text).
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool is_open() const = 0;
    // Received bytes not yet read.
    virtual std::size_t in_waiting() = 0;
    // At most n bytes; when nothing is there it waits a short time first (a real port until n
    // bytes arrived or its read timeout passed) and may return nothing.
    virtual std::string read(std::size_t n) = 0;
    // Sends all bytes, waiting until they are handed over (no write timeout).
    virtual void write(const std::string& bytes) = 0;
    virtual void close() = 0;
};

// A failure of a real port (open, read, write, the device going away). The link's worker tells
// it apart from every other error: it means the connection is lost. what() is said in the
// program's words; detail() keeps the port library's own text (empty when there is none), for the
// log.
class PortError : public std::runtime_error {
public:
    explicit PortError(const std::string& plain, std::string detail = {})
        : std::runtime_error(plain), detail_(std::move(detail)) {}
    explicit PortError(const char* plain) : std::runtime_error(plain) {}
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// Opens a real serial port: 8 data bits, no parity, 1 stop bit, no flow control, 0.05 s read
// timeout. Throws PortError when the device cannot be opened.
std::unique_ptr<SerialPort> open_serial_port(const std::string& device, int baud);

// The system's serial ports as (device name, description), in the platform's order.
std::vector<std::pair<std::string, std::string>> system_serial_ports();

}  // namespace kv
