// libFuzzer target: any bytes as what the machine answers on the serial line while a short job
// runs: status reports, ok and error lines, alarms, banners and garbage go through the link's
// receiver and status parser, which must neither crash nor leave a line unread.
#include "grbl.h"
#include "serial_port.h"

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Hands out the fuzz bytes as the port's input, a few at a time, and swallows what is sent.
class ScriptPort final : public kv::SerialPort {
public:
    explicit ScriptPort(std::string in) : in_(std::move(in)) {}
    bool is_open() const override { return open_; }
    std::size_t in_waiting() override {
        std::lock_guard<std::mutex> lk(mu_);
        return std::min<std::size_t>(in_.size() - at_, 7);
    }
    std::string read(std::size_t n) override {
        std::unique_lock<std::mutex> lk(mu_);
        if (at_ >= in_.size()) {
            lk.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return {};
        }
        const std::string out = in_.substr(at_, std::min<std::size_t>(n, 7));
        at_ += out.size();
        return out;
    }
    void write(const std::string&) override {}
    void close() override { open_ = false; }
    bool drained() {
        std::lock_guard<std::mutex> lk(mu_);
        return at_ >= in_.size();
    }

private:
    std::mutex mu_;
    std::string in_;
    std::size_t at_ = 0;
    bool open_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_link_status";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    auto port = std::make_shared<ScriptPort>(std::string(reinterpret_cast<const char*>(data), size));
    {
        kv::Grbl link;
        link.attach(port, QStringLiteral("fuzz"), 115200);
        link.start_job({QStringLiteral("G21"), QStringLiteral("G1 X10 Y5 F300"), QStringLiteral("G0 X0 Y0")});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!port->drained() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        link.state();
        link.close_port();
    }
    QCoreApplication::processEvents();  // queued signals from the worker
    return 0;
}
