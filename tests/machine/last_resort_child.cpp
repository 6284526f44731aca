// A program that dies during a job, for the last-resort test: it connects to the serial device
// named first, starts a job and, once the job's first line has gone out, throws an exception
// that nothing catches ("throw") or raises a fatal signal ("segv", "fpe").
#include "grbl.h"
#include "last_resort.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);  // no core file for an intended crash
    kv::last_resort::install();
    kv::Grbl link;
    link.open_port(QString::fromLocal8Bit(argv[1]), 115200);
    link.start_job({"G1 X100 F300", "G1 Y100"});
    // The machine (the test) never answers: the first line stays in flight, the job running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::strcmp(argv[2], "segv") == 0) std::raise(SIGSEGV);
    if (std::strcmp(argv[2], "fpe") == 0) std::raise(SIGFPE);
    throw std::runtime_error("a fault that nobody catches");
}
