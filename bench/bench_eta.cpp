// How true the job's remaining time is: the programs of a 300-letter sign and of a traced logo
// run on the virtual machine (GRBL's default settings, a virtual clock, the lines fed as the
// link feeds them, a status report every 0.2 s), and the estimate at 10 % and 50 % of the job
// held against the time that was really left. Beside it the plain length-over-feed plan that
// the estimate used before the motion model, with the same pace correction.
#include "gcode.h"
#include "image_trace.h"
#include "job_eta.h"
#include "planner.h"
#include "sign_fixture.h"
#include "sim_grbl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Logos from Debian packages: Debian's swirl (48 px, a coarse trace) and Adwaita's 512 px
// "synchronizing" emblem (two arrows round a circle).
constexpr const char* LOGOS[] = {"/usr/share/pixmaps/debian-logo.png",
                                 "/usr/share/icons/Adwaita/512x512/emblems/emblem-synchronizing.png"};

QStringList program(const kv::Polylines& polys, double feed) {
    const kv::CutPath path = kv::plan_path(polys, {0, 0}, true, "auto");
    QStringList out;
    for (std::string_view l : kv::make_gcode(path, feed, 0.0, "", ""))
        out << QString::fromLatin1(l.data(), static_cast<int>(l.size()));
    return out;
}

struct Sample {
    double t;               // s since the start
    double left, left_old;  // s, the two estimates
};

// Runs the job on the virtual machine; returns its time and fills the estimates as they stood
// at each report.
double run(const QStringList& job, std::vector<Sample>& samples, double& planned, double& planned_old) {
    double t = 0.0;
    kv::SimSerial sim(1.0, [&] { return t; });
    sim.read(1000);
    kv::EtaSetup real{1.0, {}, std::make_pair(0.0, 0.0)};
    kv::EtaSetup plain = real;
    plain.machine = {1e6, 1e6, 1e12, 1e12, 0.01};  // no rate limit, no acceleration
    kv::JobEta eta(job, real), old(job, plain);
    planned = eta.planned_total();
    planned_old = old.planned_total();
    eta.start(0.0);
    old.start(0.0);
    int next = 0;
    bool waiting = false;
    double next_report = 0.2;
    constexpr double DT = 0.01;  // s of virtual time between the link's reads
    while (t < 1e6) {
        std::size_t n = sim.in_waiting();
        const std::string got = n ? sim.read(n) : std::string();
        if (got.find("ok") != std::string::npos) waiting = false;
        if (!waiting && next < job.size()) {
            sim.write(job[next++].toStdString() + "\n");
            waiting = true;
            eta.on_progress(next, t);
            old.on_progress(next, t);
            continue;
        }
        if (t >= next_report) {
            next_report += 0.2;
            sim.write("?");
            const std::string r = sim.read(1000);
            if (r.find("ok") != std::string::npos) waiting = false;  // a line parsed meanwhile
            double x = 0, y = 0;
            const std::size_t at = r.find("MPos:");
            if (at == std::string::npos || std::sscanf(r.c_str() + at + 5, "%lf,%lf", &x, &y) != 2) continue;
            const QString state = QString::fromStdString(r.substr(1, r.find_first_of("|:") - 1));
            eta.on_status(state, x, y, t);
            old.on_status(state, x, y, t);
            samples.push_back({t, eta.remaining(t), old.remaining(t)});
            if (state == QLatin1String("Idle") && next == job.size() && !waiting) return t;
        }
        t += DT;
    }
    return t;
}

void report(benchmark::State& st, const QStringList& job) {
    std::vector<Sample> samples;
    double planned = 0, planned_old = 0, total = 0;
    for (auto _ : st) {
        samples.clear();
        total = run(job, samples, planned, planned_old);
    }
    st.counters["lines"] = job.size();
    st.counters["job_s"] = total;
    st.counters["plan_err_%"] = 100.0 * (planned - total) / total;
    st.counters["old_plan_err_%"] = 100.0 * (planned_old - total) / total;
    for (double at : {0.1, 0.5}) {
        const Sample* s = &samples.front();
        for (const Sample& c : samples)
            if (std::fabs(c.t - at * total) < std::fabs(s->t - at * total)) s = &c;
        const double left = total - s->t;
        const std::string tag = std::to_string(static_cast<int>(at * 100));
        st.counters["eta" + tag + "_err_%"] = 100.0 * (s->left - left) / left;
        st.counters["old_eta" + tag + "_err_%"] = 100.0 * (s->left_old - left) / left;
    }
}

void BM_EtaSign(benchmark::State& st) {
    report(st, program(kv::bench::sign(300), static_cast<double>(st.range(0))));
    st.SetLabel("300 letters, F" + std::to_string(st.range(0)));
}
BENCHMARK(BM_EtaSign)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EtaLogo(benchmark::State& st) {
    const char* logo = LOGOS[st.range(0)];
    if (!std::ifstream(logo)) {
        st.SkipWithError((std::string("no ") + logo).c_str());
        return;
    }
    kv::TraceSettings ts;
    ts.width = 400.0;  // mm
    report(st, program(kv::trace_file(logo, ts), static_cast<double>(st.range(1))));
    st.SetLabel(std::string(st.range(0) == 0 ? "Debian swirl" : "Adwaita emblem") + ", 400 mm, F" +
                std::to_string(st.range(1)));
}
BENCHMARK(BM_EtaLogo)->ArgsProduct({{0, 1}, {300, 1000}})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
