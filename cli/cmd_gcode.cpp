// kolvena-cli gcode: drawings and projects in, G-code out, through the same placement, kerf,
// planner and writer as the window's export, so the program equals what the window would write.
#include "arguments.h"
#include "cli.h"
#include "program_stream.h"
#include "trace_options.h"

#include "cut_job.h"
#include "gcode.h"
#include "lead_crossing.h"
#include "gcode_check.h"
#include "resume.h"
#include "image_trace.h"
#include "import.h"
#include "planner.h"
#include "text_input.h"
#include "text_tool.h"
#include "project_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using kv::cli::UsageError;

struct Range {
    double lo, hi;
    int decimals;  // as the window's field shows (and rounds) the value
};

// v rounded to the field's decimals, as the field shows and keeps it.
double rounded(double v, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::from_chars(buf, res.ptr, v);
    return v == 0.0 ? 0.0 : v;  // no negative zero
}

// A number as the window's field would hold it: in range, rounded to the field's decimals.
double number(const std::string& opt, const std::string& text, const Range& r) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v))
        throw UsageError{kv::cli::not_a_number(opt, text)};
    if (v < r.lo || v > r.hi) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s: %s e nadvor od %g ... %g", opt.c_str(), text.c_str(), r.lo, r.hi);
        throw UsageError{buf};
    }
    return rounded(v, r.decimals);
}

// A project's value as the window's field takes it: clamped to the range, then rounded.
double field(double v, const Range& r) { return rounded(std::clamp(v, r.lo, r.hi), r.decimals); }

std::pair<double, double> pair_of(const std::string& opt, const std::string& text, const Range& r) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) throw UsageError{opt + ": se ocekuvaat dva broja kako A,B, a dojde '" + text + "'"};
    return {number(opt, text.substr(0, comma), r), number(opt, text.substr(comma + 1), r)};
}

bool ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

struct Options {
    std::vector<std::string> inputs;
    std::vector<std::string> texts;  // text records, each one more object
    // --at before an input: where the lower-left corner of its box goes (mm); absent: centred.
    std::vector<std::optional<kv::Point>> inputs_at, texts_at;
    std::optional<std::string> out;
    double area_w = 600.0, area_h = 400.0;  // mm
    double kerf = 0.0;                       // mm
    std::string mode = "auto";
    kv::Point start{0.0, 0.0};  // mm
    bool return_home = true;
    double margin = 10.0;  // mm
    double feed = 300.0;   // mm/min
    double dwell = 0.0;    // s
    std::string start_code, end_code;
    kv::TraceSettings trace;  // for image inputs
    kv::CornerDwell corners;  // pauses at sharp corners; off by default
    std::optional<kv::Point> from;  // continue a stopped cut from where the wire stands (mm)
    std::size_t from_line = 0;      // the last program line the machine answered (1-based; 0: unknown)
    std::set<std::string> given;  // options named on the command line; they beat a project's
    // The arguments that write the same program again from any folder: input paths absolute,
    // without -o and without --from/--from-line (a continued cut is continued from its origin).
    std::vector<std::string> origin;
};

std::string absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

const Range AREA{10, 10000, 0}, KERF{-10, 10, 2}, START{-10000, 10000, 2}, MARGIN{0, 1000, 1}, FEED{1, 10000, 0},
    DWELL{0, 120, 1}, CORNER_DWELL{0, 5, 1}, CORNER_ANGLE{10, 170, 0}, LINE{0, 1e9, 0};

Options parse(const std::vector<std::string>& args) {
    Options o;
    std::optional<kv::Point> at;  // given by --at, for the next input
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const std::size_t first = i;
        bool input = false;
        if (a.size() > 1 && a[0] == '-') o.given.insert(a);
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{a + " bara vrednost"};
            return args[++i];
        };
        if (a == "-o") {
            o.out = value();
        } else if (a == "--area") {
            std::tie(o.area_w, o.area_h) = pair_of(a, value(), AREA);
        } else if (a == "--kerf") {
            o.kerf = number(a, value(), KERF);
        } else if (a == "--mode") {
            o.mode = value();
            if (o.mode != "auto" && o.mode != "top" && o.mode != "bottom")
                throw UsageError{"--mode: '" + o.mode + "' ne e auto, top ili bottom"};
        } else if (a == "--start") {
            const auto [x, y] = pair_of(a, value(), START);
            o.start = {x, y};
        } else if (a == "--no-return") {
            o.return_home = false;
        } else if (a == "--margin") {
            o.margin = number(a, value(), MARGIN);
        } else if (a == "--feed") {
            o.feed = number(a, value(), FEED);
        } else if (a == "--dwell") {
            o.dwell = number(a, value(), DWELL);
        } else if (a == "--start-code") {
            o.start_code = value();
        } else if (a == "--end-code") {
            o.end_code = value();
        } else if (a == "--corner-dwell") {
            o.corners.pause = number(a, value(), CORNER_DWELL);
        } else if (a == "--corner-angle") {
            o.corners.angle = number(a, value(), CORNER_ANGLE);
        } else if (a == "--from") {
            const auto [x, y] = pair_of(a, value(), START);
            o.from = kv::Point{x, y};
        } else if (a == "--from-line") {
            o.from_line = static_cast<std::size_t>(number(a, value(), LINE));
        } else if (a == "--at") {
            const auto [x, y] = pair_of(a, value(), START);
            at = kv::Point{x, y};
        } else if (a == "--text") {
            o.texts.push_back(value());
            o.texts_at.push_back(std::exchange(at, std::nullopt));
        } else if (kv::cli::trace_option(args, i, o.trace)) {
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"nepoznata opcija " + a};
        } else {
            o.inputs.push_back(a);
            input = true;
            o.inputs_at.push_back(std::exchange(at, std::nullopt));
        }
        if (input) o.origin.push_back(absolute(a));
        else if (a == "--text") o.origin.insert(o.origin.end(), {a, absolute(args[i])});
        else if (a != "-o" && a != "--from" && a != "--from-line")
            o.origin.insert(o.origin.end(), args.begin() + static_cast<std::ptrdiff_t>(first),
                            args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (at) throw UsageError{"--at mora da stoi pred vlez (crtez, slika, proekt ili --text)"};
    if (o.inputs.empty() && o.texts.empty()) throw UsageError{"nema vlezen crtez, slika, proekt ili tekst"};
    if (o.given.count("--from-line") && !o.from) throw UsageError{"--from-line bara --from X,Y"};
    if (!ascii(o.start_code) || !ascii(o.end_code))
        throw UsageError{"--start-code i --end-code moze da imaat samo ASCII znaci: programata se zapisuva vo ASCII"};
    return o;
}

bool is_project(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".kvn";
}

// A project's cut settings as the window applies them on opening, except where an option
// was given.
void apply_cut(Options& o, const kv::CutSettings& c) {
    const auto free = [&](const char* opt) { return !o.given.count(opt); };
    if (free("--feed") && c.feed) o.feed = field(*c.feed, FEED);
    if (free("--kerf") && c.kerf) o.kerf = field(*c.kerf, KERF);
    if (free("--start")) {
        if (c.start_x) o.start.x = field(*c.start_x, START);
        if (c.start_y) o.start.y = field(*c.start_y, START);
    }
    if (free("--dwell") && c.dwell) o.dwell = field(*c.dwell, DWELL);
    if (free("--no-return") && c.return_home) o.return_home = *c.return_home;
    if (free("--mode") && c.mode)  // the window's mode box falls back to its first entry
        o.mode = (*c.mode == "top" || *c.mode == "bottom") ? *c.mode : "auto";
    if (free("--margin") && c.margin) o.margin = field(*c.margin, MARGIN);
    if (free("--area")) {
        if (c.area_w) o.area_w = field(*c.area_w, AREA);
        if (c.area_h) o.area_h = field(*c.area_h, AREA);
    }
    // A project without the corner keys was saved with the pauses off.
    if (free("--corner-dwell")) o.corners.pause = c.corner_dwell ? field(*c.corner_dwell, CORNER_DWELL) : 0.0;
    if (free("--corner-angle") && c.corner_angle) o.corners.angle = field(*c.corner_angle, CORNER_ANGLE);
    if (free("--start-code") && c.start_code) o.start_code = *c.start_code;
    if (free("--end-code") && c.end_code) o.end_code = *c.end_code;
    if (!ascii(o.start_code) || !ascii(o.end_code))
        throw std::runtime_error("start ili kraj G-kodot vo proektot ne e ASCII: programata se zapisuva vo ASCII");
}

// The box of the objects' world contours.
kv::Box world_box(const std::vector<kv::CutObject>& objects) {
    kv::Polylines all;
    for (const kv::CutObject& obj : objects)
        for (kv::Polyline& p : obj.world()) all.push_back(std::move(p));
    return kv::bbox(all);
}

// Moves the objects together so that the lower-left corner of their box lands on at.
void move_to(std::vector<kv::CutObject>& objects, const kv::Point& at) {
    if (objects.empty()) return;
    const kv::Box b = world_box(objects);
    for (kv::CutObject& obj : objects) obj.x += at.x - b.minx, obj.y += at.y - b.miny;
}

// A new object at --at, or centred in the work area as the window places it.
void place(kv::CutObject& obj, const std::optional<kv::Point>& at, const Options& o, std::vector<char>& centred) {
    if (at) {
        obj.x = at->x;  // x, y: the lower-left corner of the object's box
        obj.y = at->y;
    } else {
        kv::place_new(obj, o.area_w, o.area_h);
    }
    centred.push_back(!at);
}

// Centred objects land on top of each other and would be cut through one another: name every
// pair whose boxes overlap where at least one of the two was centred.
void warn_overlaps(const std::vector<kv::CutObject>& objects, const std::vector<char>& centred) {
    if (objects.size() < 2) return;  // no pair; a big drawing's box is a copy of every point
    std::vector<kv::Box> boxes;
    for (const kv::CutObject& obj : objects) boxes.push_back(kv::bbox(obj.world()));
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            if (!centred[i] && !centred[j]) continue;
            const kv::Box& a = boxes[i];
            const kv::Box& b = boxes[j];
            if (a.minx < b.maxx && b.minx < a.maxx && a.miny < b.maxy && b.miny < a.maxy)
                std::cerr << "\u26a0 Objektite " << objects[i].name << " i " << objects[j].name << " se preklopuvaat.\n";
        }
}

// The projects among the inputs, read first: the first one's cut settings (the work area too)
// hold for every input.
std::vector<std::optional<kv::Project>> read_projects(Options& o) {
    std::vector<std::optional<kv::Project>> projects(o.inputs.size());
    bool have_cut = false;
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
        if (!is_project(o.inputs[i])) continue;
        try {
            projects[i] = kv::read_project(o.inputs[i]);
        } catch (const std::exception& e) {
            throw std::runtime_error("ne mozam da go procitam " + o.inputs[i] + ": " + e.what());
        }
        if (!have_cut && projects[i]->cut) {
            apply_cut(o, *projects[i]->cut);
            have_cut = true;
        }
    }
    return projects;
}

// Every input's objects in order: a project's as placed, a drawing's, an image's and a text's
// placed by --at or the default rule.
std::vector<kv::CutObject> gather_objects(const Options& o, std::vector<std::optional<kv::Project>>& projects) {
    std::vector<kv::CutObject> objects;
    std::vector<char> centred;  // per object: placed by the default rule, which may heap them up
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
        const std::string& in = o.inputs[i];
        if (projects[i]) {  // objects as placed in the project, or moved together to --at
            if (o.inputs_at[i]) move_to(projects[i]->objects, *o.inputs_at[i]);
            for (kv::CutObject& obj : projects[i]->objects) objects.push_back(std::move(obj)), centred.push_back(0);
            continue;
        }
        kv::cli::check_input_file(in);
        kv::Polylines polys;
        int dropped = 0;
        try {
            if (kv::is_image(in)) {
                polys = kv::trace_file(in, o.trace);
            } else {
                kv::Drawing drawing = kv::load_drawing(in);
                polys = std::move(drawing.contours);
                dropped = drawing.dropped;
            }
        } catch (const std::exception& e) {
            throw std::runtime_error("ne mozam da go procitam " + in + ": " + e.what());
        }
        if (polys.empty()) throw std::runtime_error("vo " + in + " nema linii za secenje");
        // Open marks are dropped when the drawing has closed contours; say so, as the window does.
        if (dropped > 0)
            std::cerr << in << ": Ignorirani " << dropped
                      << " otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go presece materijalot.\n";
        kv::CutObject obj(std::filesystem::path(in).filename().string(), std::move(polys));
        place(obj, o.inputs_at[i], o, centred);
        objects.push_back(std::move(obj));
    }
    for (std::size_t i = 0; i < o.texts.size(); ++i) {
        const std::string& in = o.texts[i];
        const kv::Params rec = kv::cli::read_text_file(in);
        kv::cli::ensure_gui_app();
        kv::Polylines polys = kv::make_text_polys(rec);
        if (polys.empty()) throw std::runtime_error("tekstot vo " + in + " ne crta nisto");
        kv::CutObject obj(std::filesystem::path(in).filename().string(), std::move(polys));
        obj.text = rec;
        place(obj, o.texts_at[i], o, centred);
        objects.push_back(std::move(obj));
    }
    warn_overlaps(objects, centred);
    return objects;
}

// Writes the program for the path, or with --from the rest of it (rest is then the path it
// still cuts and rest_corners its corner pauses); returns its line count. The whole program is made while it is written: it is
// never held whole, and the contours (which only the lead check below needs) may live on.
// threads: for writing a long program's lines.
std::size_t write_program(const Options& o, const kv::CutPath& path, kv::CutPath& rest, kv::CornerDwell& rest_corners,
                          int threads) {
    if (!o.from)
        return kv::cli::write_streamed(o.out, o.origin, [&](const kv::GcodeSink& sink) {
            return kv::stream_gcode(path, o.feed, o.dwell, o.start_code, o.end_code, o.corners, sink, threads);
        });
    // The rest of the cut from the point of the path where the wire stands, on the pass the
    // job had reached: no start code, no dwell and no move to the start point.
    const auto r = kv::find_resume(path, *o.from, kv::point_lines(path, o.start_code, o.dwell, o.corners),
                                   o.from_line);
    if (!r)
        throw std::runtime_error("tockata " + kv::_f(o.from->x) + "," + kv::_f(o.from->y) +
                                 " e podaleku od 2 mm od patot: secenjeto ne moze da prodolzi od tuka");
    std::cerr << "Prodolzuva od X" << kv::_f(r->at.x) << " Y" << kv::_f(r->at.y) << " (" << kv::_f(r->distance)
              << " mm od --from)\n";
    const kv::GcodeProgram prog = kv::resume_gcode(path, *r, o.feed, o.end_code, o.corners);
    rest = kv::path_from(path, *r);
    rest_corners = kv::corners_from(path, *r, o.corners);
    return kv::cli::write_streamed(o.out, o.origin, [&](const kv::GcodeSink& sink) {
        sink(prog.text());
        return prog.size();
    });
}

// What the report tells of the cut; a big path's figures take a while, so they are measured
// while the program is written.
struct Figures {
    double length = 0.0, minutes = 0.0;  // of the path the program cuts
    bool outside = false;                // of the work area
    std::string crossing_line;           // leads through material; empty: none
};

// The length and time of written, the path the program cuts with those corner pauses.
void measure_cut(const Options& o, const kv::CutPath& written, const kv::CornerDwell& corners, Figures& f) {
    // A continued cut has no dwell at the start: resume_gcode writes none.
    f.minutes = kv::estimate_minutes(written, o.feed, o.from ? 0.0 : o.dwell, corners);
    f.length = kv::path_length(written);
}

// The warnings about the planned path, and without --from (when the program cuts all of it)
// its length and time.
Figures measure(const Options& o, const kv::CutPath& path, const kv::Polylines& contours) {
    Figures f;
    if (!o.from) measure_cut(o, path, o.corners, f);
    f.outside = kv::path_outside_area(path, o.area_w, o.area_h);
    f.crossing_line = kv::lead_crossing_line(kv::lead_crossings(path, contours));
    return f;
}

// The figures and warnings on standard error.
void report(const Figures& f, std::size_t lines) {
    char len[64];
    const auto res = std::to_chars(len, len + sizeof len, f.length, std::chars_format::fixed, 0);
    std::cerr << "Dolzina na rez: " << std::string(len, res.ptr) << " mm\n"
              << "Proceneto vreme: ~" << kv::fmt_time(f.minutes) << "\n"
              << "Linii G-kod: " << lines << "\n";
    // The program is still valid; the user may have meant the area, so warn as the preview does.
    if (f.outside) std::cerr << "\u26a0 Del od patot e nadvor od rabotnata povrsina!\n";
    // Allowed by the plan ("top"/"bottom" enter straight down or up), but it ruins foam.
    if (!f.crossing_line.empty()) std::cerr << f.crossing_line << "\n";
}

int run(const std::vector<std::string>& args) {
#ifdef __GLIBC__
    // A big drawing's contours, pieces, path and program each hold every point, and they come
    // and go one after another. glibc raises its mmap threshold once the first big block is
    // freed and then keeps the later ones in heaps it cannot give back; a fixed threshold keeps
    // big blocks mapped, returned to the system as soon as they are freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    Options o = parse(args);
    std::vector<std::optional<kv::Project>> projects = read_projects(o);
    std::vector<kv::CutObject> objects = gather_objects(o, projects);
    projects.clear();
    if (const kv::CutObject* far = kv::object_too_far(objects, o.area_w, o.area_h))
        throw std::runtime_error("\"" + far->name.substr(0, 60) + "\": " + kv::TOO_FAR_MESSAGE);
    // A project's start or end code must not rewrite the machine's settings or modes.
    for (const auto& [code, which] : {std::pair{&o.start_code, "Start kodot"}, std::pair{&o.end_code, "Krajniot kod"}})
        if (const auto fault = kv::find_machine_changing_command(*code))
            throw std::runtime_error(std::string(which) + ": " + fault->message());
    // The offsets take every core: a big drawing's thousands of groups keep them all busy, and
    // the contours do not depend on how many. The writer's stretches need no more than eight.
    const int cores = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
    const int threads = std::min(cores, 8);
    kv::Polylines contours =
        kv::kerfed_contours(objects, o.kerf, [](const std::string& line) { std::cerr << line << "\n"; }, cores);
    // Only the world contours are needed from here on: a big drawing's objects are a copy of
    // every point.
    std::vector<kv::CutObject>().swap(objects);
#ifdef __GLIBC__
    // The offsets' threads freed their work in malloc arenas of their own, which glibc keeps
    // for the process unless asked: hand it back before the planner's copies come.
    malloc_trim(0);
#endif
    const kv::CutPath path =
        contours.empty() ? kv::CutPath{} : kv::plan_path(contours, o.start, o.return_home, o.mode, o.margin);
    if (path.empty()) throw std::runtime_error("nema sto da se sece");
    // Measured while the program is written, reported last. (An async future waits for its
    // task when it goes, before the path and the contours the task reads.)
    std::future<Figures> figures = std::async(std::launch::async, [&] { return measure(o, path, contours); });
    kv::CutPath rest;  // with --from: what the program still cuts, which the figures describe
    kv::CornerDwell rest_corners;
    const std::size_t lines = write_program(o, path, rest, rest_corners, threads);
    Figures f = figures.get();
    if (o.from) measure_cut(o, rest, rest_corners, f);
    report(f, lines);
    return 0;
}

const std::string usage =
    std::string("[--at X,Y] INPUT... [[--at X,Y] --text PARAMS.json]... [-o OUT.nc] [--area W,H] [--kerf MM] [--mode auto|top|bottom] [--start X,Y] [--no-return] "
                "[--margin MM] [--feed MM_PER_MIN] [--dwell S] [--start-code TEXT] [--end-code TEXT] "
                "[--corner-dwell S] [--corner-angle DEG] [--from X,Y [--from-line N]] ") +
    kv::cli::TRACE_USAGE;

const bool registered = kv::cli::add({
    "gcode",
    usage.c_str(),
    "go planira patot na zicata za SVG/DXF crtezi, sliki i tekstovi (sekoj vo sredinata na povrsinata ili na --at) i .kvn "
    "proekti (objektite kako sto se postaveni, so postavkite na prviot proekt) i go zapisuva G-kodot",
    run,
    "Opcii (vrednostite nadvor od opsegot na poleto vo prozorecot se odbivaat):\n"
    "  -o OUT.nc               izlezen fajl, zapisan cel ili voopsto ne (standardno: standarden izlez)\n"
    "                          komandata se pamti pokraj fajlot (ne vo nego), za stream da ja kaze\n"
    "                          komandata sto prodolzuva prekinato secenje\n"
    "  --area W,H              rabotna povrsina vo mm, 10 ... 10000 (standardno 600,400)\n"
    "  --kerf MM               sirina na rezot, -10 ... 10 (standardno 0)\n"
    "  --mode auto|top|bottom  nacin na secenje (standardno auto)\n"
    "  --start X,Y             start pozicija vo mm (standardno 0,0)\n"
    "  --no-return             bez vrakanje na start na krajot (standardno se vraka)\n"
    "  --margin MM             kolku linijata za premin (top/bottom) e oddalecena od crtezot,\n"
    "                          0 ... 1000 (standardno 10)\n"
    "  --feed MM_PER_MIN       brzina na secenje, 1 ... 10000 (standardno 300)\n"
    "  --dwell S               cekanje na start pozicija pred secenjeto (zagrevanje na zicata),\n"
    "                          0 ... 120 (standardno 0)\n"
    "  --start-code TEXT       G-kod na pocetok, ASCII, moze da ima novi redovi (standardno prazno)\n"
    "  --end-code TEXT         G-kod na kraj, ASCII (standardno prazno)\n"
    "  --corner-dwell S        pauza vo ostrite agli na rezot, 0 ... 5 (standardno 0 = bez pauza)\n"
    "  --corner-angle DEG      agol od koj pocnuva pauzata, 10 ... 170 (standardno 60)\n"
    "  --from X,Y              prodolzi prekinato secenje od tockata na patot najblisku do X,Y\n"
    "                          (najmnogu 2 mm): bez start kod, pauza na start i premin do startot\n"
    "  --from-line N           poslednata linija sto masinata ja potvrdila (standardno: od pocetok)\n"
    "  --text PARAMS.json      zapis za tekst (kako vo proektot) kako uste eden objekt; moze povekepati\n"
    "  --at X,Y                pred vlez: dolniot lev agol na negovata ramka odi na X,Y mm\n"
    "                          (standardno: vo sredinata; objektite vo sredinata sto se preklopuvaat\n"
    "                          se javuvaat na standardnata greska)\n"
    "Sliki (PNG, JPEG, BMP, GIF, TIFF, WebP) se sledat so opciite na kolvena-cli trace (--help tamu):\n"
    "  --source, --threshold, --invert, --smooth, --speck, --width; vazat za site sliki.\n"
    "Primer, znak vo dva reda od dva zapisa za tekst:\n"
    "  kolvena-cli gcode --at 20,150 --text gore.json --at 20,20 --text dolu.json -o znak.nc\n",
});

}  // namespace
