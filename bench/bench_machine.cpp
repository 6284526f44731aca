// The GRBL link's throughput against the virtual machine, what a connected idle link costs, and
// the work done before and during a job on the caller's thread: the file check, the remaining
// time plan and its update per status report.
#include "gcode_check.h"
#include "grbl.h"
#include "job_eta.h"

#include <benchmark/benchmark.h>

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <future>
#include <thread>

namespace {

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

QStringList zigzag(int n) {
    QStringList lines{"G21", "G90", "G1 F600"};
    for (int i = 0; lines.size() < n; ++i)
        lines << QStringLiteral("G1 X%1 Y%2").arg(0.5 * i, 0, 'f', 3).arg((i % 2) ? 1.0 : 0.0, 0, 'f', 3);
    return lines;
}

bool wait_idle(kv::Grbl& link) {
    for (int i = 0; i < 500; ++i) {
        if (link.state() == QLatin1String("Idle")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Lines that the machine answers without queueing motion: the link's own pace.
QStringList no_motion(int n) {
    QStringList lines;
    while (lines.size() < n) lines << QStringLiteral("M3 S1000");
    return lines;
}

// 20,000 lines to the virtual machine at speed 1000, until the link reports the job complete.
// The motion job is paced by the machine's planner: once 15 blocks wait, the next answer comes
// with the machine's next update, and a read that finds no output sleeps 10 ms.
void stream_to_sim(benchmark::State& state, const QStringList& job) {
    const int n = static_cast<int>(job.size());
    for (auto _ : state) {
        kv::Grbl link;
        link.set_sim_speed(1000.0);
        std::promise<bool> done;
        QObject::connect(&link, &kv::Grbl::job_finished, &link, [&](bool ok, const QString&) { done.set_value(ok); },
                         Qt::DirectConnection);
        link.open_port(QStringLiteral("SIM"), 115200);
        if (!wait_idle(link)) state.SkipWithError("the virtual machine did not report Idle");
        auto t0 = std::chrono::steady_clock::now();
        double c0 = cpu_seconds();
        link.start_job(job);
        bool ok = done.get_future().get();
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = cpu_seconds() - c0;
        if (!ok) state.SkipWithError("job failed");
        state.SetIterationTime(secs);
        state.counters["lines_per_s"] = n / secs;
        state.counters["cpu_share"] = cpu / secs;  // of one core, link and machine together
        link.close_port();
    }
}
void BM_StreamJobToSim(benchmark::State& state) { stream_to_sim(state, zigzag(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_StreamJobToSim)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StreamNoMotionToSim(benchmark::State& state) {
    stream_to_sim(state, no_motion(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_StreamNoMotionToSim)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A connected link with nothing to do: CPU time over 2 s of wall time, as a share of one core.
void idle_share(benchmark::State& state, const QString& device) {
    for (auto _ : state) {
        kv::Grbl link;
        link.open_port(device, 115200);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the start-up
        double c0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        double cpu = cpu_seconds() - c0;
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["cpu_share_pct"] = 100.0 * cpu / secs;
        link.close_port();
    }
}

void BM_IdleLinkSim(benchmark::State& state) { idle_share(state, QStringLiteral("SIM")); }
BENCHMARK(BM_IdleLinkSim)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The real-port path on a pseudo-terminal nobody answers: the worker waits in its 50 ms reads.
void BM_IdleLinkRealPort(benchmark::State& state) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        for (auto _ : state) {
        }
        return;
    }
    ::close(slave);
    idle_share(state, QString::fromLatin1(name));
    ::close(master);
}
BENCHMARK(BM_IdleLinkRealPort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Before a 20,000-line job starts: the byte check of its file and the plan of its durations.
void BM_CheckGcodeFile(benchmark::State& state) {
    std::string bytes;
    for (const QString& l : zigzag(static_cast<int>(state.range(0)))) bytes += l.toStdString() + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(kv::check_gcode(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CheckGcodeFile)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PlanJobEta(benchmark::State& state) {
    const QStringList job = zigzag(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(kv::JobEta(job).planned_total());
}
BENCHMARK(BM_PlanJobEta)->Arg(20000)->Unit(benchmark::kMillisecond);

// One status report during the job (five a second), late in a 20,000-line job.
void BM_JobEtaStatus(benchmark::State& state) {
    const QStringList job = zigzag(20000);
    kv::JobEta eta(job);
    eta.start(0.0);
    eta.on_progress(15000, 0.0);
    double t = 0.0;
    const QString run = QStringLiteral("Run");
    for (auto _ : state) {
        t += 0.2;
        eta.on_status(run, 0.5 * 14990, 0.0, t);
        benchmark::DoNotOptimize(eta.remaining(t));
    }
}
BENCHMARK(BM_JobEtaStatus)->Unit(benchmark::kMicrosecond);

}  // namespace
