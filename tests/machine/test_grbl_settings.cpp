// The link reads the machine's motion settings with "$$" once the machine answers, off the
// console but for one summary line, and a job's plan and the feed check use them.
#include "grbl.h"
#include "job_eta.h"
#include "link_recorder.h"
#include "sim_grbl.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

using test::Event;
using test::eventually;
using test::Recorder;

TEST(GrblSettings, ReadAtConnectWithOneConsoleLine) {
    auto sim = std::make_shared<SimSerial>(100.0);
    sim->write("$110=1234\n$120=25\n$11=0.02\n");  // a machine set up by its owner
    sim->read(1000);
    Recorder rec;
    Grbl link;
    rec.attach(link);
    EXPECT_EQ(link.machine_settings().max_rate_x, 500.0);  // GRBL's defaults until read
    link.attach(sim, QStringLiteral("SIM"), 115200);
    ASSERT_TRUE(eventually([&] { return link.settings_known(); }));
    const MachineSettings m = link.machine_settings();
    EXPECT_EQ(m.max_rate_x, 1234.0);
    EXPECT_EQ(m.max_rate_y, 500.0);
    EXPECT_EQ(m.accel_x, 25.0);
    EXPECT_EQ(m.junction_deviation, 0.02);
    ASSERT_TRUE(rec.wait_for([](const Event& e) {
        return e.kind == "log" && e.text.startsWith(QLatin1String("Masinata: najmnogu X 1234 Y 500 mm/min"));
    }));
    for (const Event& e : rec.events())
        EXPECT_FALSE(e.kind == "log" && e.text.startsWith(QLatin1String("$1"))) << e.text.toStdString();
    EXPECT_EQ(feed_limit_notice({"G1 X100 F2000"}, m), QStringLiteral("Brzinata 2000 e nad granicata na masinata 1234 mm/min."));
    // A "$$" the user types later shows in full.
    link.send(QStringLiteral("$$"));
    EXPECT_TRUE(rec.wait_log(QStringLiteral("$110=1234.000")));
    link.close_port();
}

}  // namespace
}  // namespace kv
