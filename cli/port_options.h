// The machine options that kolvena-cli stream and send share (--port, --baud, --sim-speed), the
// Qt application both need for the link's signals, and the machine's state words in the
// window's names.
#pragma once

#include "arguments.h"
#include "cli.h"
#include "grbl.h"
#include "grbl_codes.h"

#include <QString>

#include <cmath>
#include <iostream>
#include <stdexcept>

#include <string>
#include <utility>
#include <vector>

namespace kv::cli {

struct PortOptions {
    std::string port;
    int baud = 115200;
    double sim_speed = 1.0;
};

inline double number_option(const std::string& opt, const std::string& v) {
    try {
        std::size_t used = 0;
        double d = std::stod(v, &used);
        if (used == v.size()) return d;
    } catch (const std::exception&) {
    }
    throw UsageError{not_a_number(opt, v)};
}

// Consumes args[i] (and its value) when it is one of the port options; false otherwise.
inline bool port_option(const std::vector<std::string>& args, std::size_t& i, PortOptions& o) {
    const std::string& a = args[i];
    if (a != "--port" && a != "--baud" && a != "--sim-speed") return false;
    if (i + 1 >= args.size()) throw UsageError{a + " bara vrednost"};
    const std::string& v = args[++i];
    if (a == "--port") {
        o.port = v;
    } else if (a == "--baud") {
        double b = number_option(a, v);
        if (b != std::floor(b) || b < 1 || b > 1e7 || !standard_baud(static_cast<int>(b)))
            throw UsageError{"--baud: " + v + " ne e standardna brzina na portot (" + standard_bauds_text() + ")"};
        o.baud = static_cast<int>(b);
    } else {
        o.sim_speed = number_option(a, v);
        if (!(o.sim_speed > 0)) throw UsageError{"--sim-speed mora da e pogolem od 0 (1 = vistinsko vreme)"};
        if (o.sim_speed > 1e6) throw UsageError{"--sim-speed moze da e najmnogu 1000000"};
    }
    return true;
}

// Opens the port (or the virtual machine) the options name; false, with the reason said on
// standard error, when it cannot be opened.
inline bool open_link(Grbl& link, const PortOptions& po) {
    link.set_sim_speed(po.sim_speed);
    try {
        link.open_port(QString::fromStdString(po.port), po.baud);
    } catch (const PortError& e) {
        std::cerr << "Ne mozam da se povrzam na " << po.port << ":\n" << e.what() << std::endl;
        return false;
    }
    return true;
}

// The window's names for the machine states; nullptr for a word it does not know.
inline const char* state_name(const QString& s) { return grbl_state_name(s); }

// The hint to unlock an alarmed machine from the command line, for the port in use.
inline QString unlock_hint(const std::string& port) {
    return QStringLiteral("  (odkluci ja so: kolvena-cli send --port %1 '$X', ili '$H' za homing)")
        .arg(QString::fromStdString(port));
}

// A line of the link's console in the command line's words: the window's buttons that the link
// and the code explanations name become the commands that do the same.
inline QString console_line(QString t, const std::string& port) {
    if (t.startsWith(QLatin1String("ALARM"))) return t.section(QStringLiteral("  ("), 0, 0) + unlock_hint(port);
    t.replace(QStringLiteral("Pritisni 'Odkluci'"), QStringLiteral("Odkluci ja (kolvena-cli send '$X')"));
    t.replace(QStringLiteral("pritisni 'Odkluci'"), QStringLiteral("odkluci ja (kolvena-cli send '$X')"));
    t.replace(QStringLiteral("napravi Home"), QStringLiteral("napravi homing ('$H')"));
    return t;
}

}  // namespace kv::cli
