/*
 * Runs a fixed chain of steps over small built-in inputs, from drawing import through text, images
 * and G-code to a simulated machine, and writes a report with an exit code. The steps share one
 * temporary folder and the fields of one object, and some read what earlier ones left there, so
 * their order matters. A step signals trouble by throwing, which ends the chain; the entry
 * function turns the exception into report lines and writes the report either way.
 */
#include "selftest.h"

#include "atomic_write.h"
#include "dxf_writer.h"
#include "gcode.h"
#include "grbl.h"
#include "import.h"
#include "local_path.h"
#include "pieces.h"
#include "planner.h"
#include "regions.h"
#include "selftest_steps.h"
#include "sim_grbl.h"
#include "text_tool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <string>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace kv {
namespace {

// A check of the self-test that did not hold; its message is the step's failure message.
struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void check(bool ok, const std::string& message) {
    if (!ok) throw CheckFailed(message);
}

// The error's kind as a person reads it: the exception's type name, demangled where possible.
std::string kind_of(const std::exception& e) {
    if (dynamic_cast<const CheckFailed*>(&e)) return "neuspesna proverka";
    std::string name = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    // With no output buffer passed, the demangler allocates one with malloc, so it is copied into
    // name and then released with free. On failure name keeps its mangled form.
    if (char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
        if (status == 0) name = d;
        std::free(d);
    }
#endif
    return name;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

void write_text(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("ne mozam da go zapisam fajlot " + path.toStdString());
}

// The steps in order; each appends its line to the report (see the step for when).
class Run {
public:
    // dir is copied, but lines and hooks are held by reference and must outlive this object.
    Run(const QDir& dir, QStringList& lines, const SelftestHooks& hooks) : dir_(dir), lines_(lines), hooks_(hooks) {}

    void all() {
        step("SVG", [&] { svg(); });
        step("DXF", [&] { dxf(); });
        step("tekst", [&] { text(); });
        step("bukvi", [&] { letters(); });
        step("vmetnat znak", [&] { insert(); });
        step("proekt", [&] { project(); });
        step("sliki", [&] { images(); });
        step("pat i G-kod", [&] { paths(); });
        step("virtuelna masina", [&] { machine(); });
        lines_ << "OK";
    }

    // The step that was running when an error escaped.
    QString where() const { return QString("cekor %1 (%2)").arg(step_no_).arg(step_name_); }

private:
    template <class F>
    void step(const char* name, F&& f) {
        // Number and name are set before the step runs, so that where() can still name it after a
        // throw. Before the first step they are 0 and empty.
        ++step_no_;
        step_name_ = QString::fromUtf8(name);
        f();
    }

    std::string file(const char* name) const { return QDir::toNativeSeparators(dir_.filePath(name)).toStdString(); }

    void svg() {
        write_text(dir_.filePath("t.svg"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100 50\">\n"
                   "  <rect x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>\n"
                   "  <circle cx=\"50\" cy=\"25\" r=\"10\"/>\n"
                   "</svg>\n");
        lines_ << QString("svg konturi: %1").arg(load_file(file("t.svg")).size());
    }

    void dxf() {
        write_dxf(file("t.dxf"), {{{0, 0}, 20}}, {{{0, 0}, {50, 0}, {50, 50}, {0, 0}}});
        lines_ << QString("dxf konturi: %1").arg(load_file(file("t.dxf")).size());
    }

    void text() {
        params_ = DEFAULT_PARAMS;
        // The space also ends the last hex escape; without it the letters A, B and C would be read
        // as further hex digits.
        params_["text"] = "\xd0\xa2\xd0\x95\xd0\x9a\xd0\xa1\xd0\xa2 ABC";  // ТЕКСТ ABC
        params_["base"] = true;
        text_polys_ = make_text_polys(params_);
        lines_ << QString("tekst konturi: %1").arg(text_polys_.size());
    }

    void letters() {
        TextParams p = params_;
        p["base"] = false;
        lines_ << QString("delovi na bukvi: %1").arg(split_parts(p, "letters").size());
    }

    void insert() {
        const Polylines drawing = load_file(file("t.svg"));
        const Box b = bbox(drawing);
        // Brings the drawing's lowest x and y to zero: with a minimum corner at (5, 3) it shifts
        // by (-5, -3).
        Polylines moved = translated(drawing, -b.minx, -b.miny);
        nlohmann::json polys = nlohmann::json::array();
        for (const Polyline& pl : moved) {
            nlohmann::json line = nlohmann::json::array();
            for (const Point& q : pl) line.push_back({q.x, q.y});
            polys.push_back(std::move(line));
        }
        insert_params_ = DEFAULT_PARAMS;
        insert_params_["text"] = "I \xee\x80\x80 you";  // U+E000 stands for the drawing
        insert_params_["base"] = true;
        // The key is the same character that stands in the text above, which ties the drawing to
        // its place.
        insert_params_["inserts"] = {{"\xee\x80\x80", {{"name", "t.svg"}, {"polys", polys}}}};
        insert_polys_ = make_text_polys(insert_params_);
        Polylines closed;
        for (const Polyline& pl : insert_polys_)
            if (is_closed(pl)) closed.push_back(pl);
        const std::size_t pieces = _build_pieces(closed).size();
        lines_ << QString("vmetnat znak, parcinja so postament: %1").arg(pieces);
        // One piece means that letters, drawing and base hang together; a loose part would raise
        // the count. The count is already in the report when this throws.
        check(pieces == 1, "vmetnatiot znak ne e spoen so postamentot");
    }

    void project() {
        selftest_project_round_trip(insert_polys_, insert_params_);
        lines_ << "proekt zacuvaj/otvori: OK";
    }

    void images() {
        for (const char* ext : {"png", "jpg"}) {
            Polylines traced = selftest_trace_ring(dir_, ext);
            // The hook gets the contours by reference before they are counted, so a change it
            // makes reaches both the report and the check.
            if (hooks_.traced) hooks_.traced(traced);
            lines_ << QString("slika %1: %2 konturi").arg(ext).arg(traced.size());
            // A ring has an outer and an inner edge, hence two contours; a filled disc would give
            // one.
            check(traced.size() == 2, "konturata od slikata ne e tocna");
        }
    }

    void paths() {
        const Polylines kerfed = apply_kerf(text_polys_, 1.0);
        for (const char* mode : {"auto", "top"}) {
            const CutPath path = plan_path(kerfed, {0, 0}, true, mode, 10.0);
            lines_ << QString("pat %1: %2 linii G-kod").arg(mode).arg(make_gcode(path, 300).size());
        }
    }

    void machine() {
        Grbl::list_ports();  // the port enumeration must load
        SimSerial sim(1000.0);
        // G10 L20 makes the current position the work zero. The move then covers about 53.9 mm,
        // which at 600 mm a minute is about 5.4 s of machine time.
        sim.write("G10 L20 P1 X0 Y0\nG1 X50 Y20 F600\n");
        for (int i = 0; i < 50; ++i) {
            const std::size_t waiting = sim.in_waiting();
            // Takes the replies to the commands off the line before the status is asked for. With
            // nothing waiting it still requests one byte.
            sim.read(waiting > 0 ? waiting : 1);
        }
        sim.write("?");
        const std::string reply = sim.read(200);
        // MPos is the machine position, which G10 L20 does not alter, so this holds only if the
        // machine started at zero, arrived and came to rest.
        check(reply.find("Idle|MPos:50.000,20.000") != std::string::npos, "virtuelna masina: " + reply);
        lines_ << "virtuelna masina: OK";
    }

    QDir dir_;
    QStringList& lines_;
    const SelftestHooks& hooks_;
    int step_no_ = 0;
    QString step_name_;
    // text() fills params_ and text_polys_ for letters() and paths(); insert() fills the other two
    // for project().
    TextParams params_, insert_params_;
    Polylines text_polys_, insert_polys_;
};

}  // namespace

int selftest(const QString& report_path, const SelftestHooks& hooks) {
    if (report_path.isEmpty()) {
        std::fprintf(stderr, "--selftest bara pateka za izvestajot\n");
        return 1;
    }
    QStringList lines;
    int code = 0;
    // The folder stays after the run, so a failed test's files can be looked at.
    QTemporaryDir tmp(QDir::temp().filePath("kolvena-samoproverka-XXXXXX"));
    tmp.setAutoRemove(false);
    // Made outside the try block, since the handlers below call run.where().
    Run run(QDir(tmp.path()), lines, hooks);
    try {
        // Tested inside the try block, so a folder that could not be made is also reported, as
        // step 0.
        if (!tmp.isValid()) throw std::runtime_error("ne mozam da napravam privremen folder: " + tmp.errorString().toStdString());
        run.all();
    } catch (const std::exception& e) {
        // Both values go into one arg call, so a %1 or %2 inside them is not taken for a
        // placeholder.
        lines << QString("GRESKA (%1): %2").arg(qs(kind_of(e)), QString::fromUtf8(e.what()));
        lines << "Mesto: " + run.where() + ", folder " + QDir::toNativeSeparators(tmp.path());
        code = 1;
    } catch (...) {
        lines << "GRESKA (nepoznata): nepoznata greska";
        lines << "Mesto: " + run.where();
        code = 1;
    }
    // UTF-8 without a byte-order mark and without a line break after the last line.
    const QByteArray bytes = lines.join('\n').toUtf8();
    try {
        write_file_atomic(local_fs_path(report_path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        std::fprintf(stderr, "ne mozam da go zapisam izvestajot %s\n", report_path.toLocal8Bit().constData());
        // A report that cannot be written gives 1 even when the steps held.
        return 1;
    }
    return code;
}

}  // namespace kv
