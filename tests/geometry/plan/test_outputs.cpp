// The whole chain from placed objects to G-code (kerf per object, plan, program) on drawings
// large and odd enough to pass every shortcut of the kerf and the planner: the programs must stay
// byte for byte what they were when the table below was taken. A changed hash names the case.
#include "cut_job.h"
#include "gcode.h"
#include "import.h"
#include "plan_fixtures.h"
#include "planner.h"
#include "sign_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kv;

namespace {

// FNV-1a, 64 bits: stable across compilers and libraries, unlike std::hash.
std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    // Reading the bytes as unsigned char keeps the hash the same where plain char is signed: a
    // byte of 0x80 or more would otherwise be sign-extended and flip the upper bits of h too.
    for (unsigned char c : s) {
        h ^= c;
        // The product wraps modulo 2^64, which is well defined for an unsigned type, so the result
        // does not depend on the platform.
        h *= 1099511628211ull;
    }
    return h;
}

// The objects are built by a callback and not stored, so that an import error from a packaged
// drawing is thrown inside the test's try block and not while the list of drawings is put
// together.
struct GoldenDrawing {
    std::string name;
    std::function<std::vector<CutObject>()> objects;
};

std::vector<CutObject> one_object(const std::string& name, Polylines polys, double x = 0.0, double y = 0.0) {
    std::vector<CutObject> out(1, CutObject(name, std::move(polys)));
    out[0].x = x;
    out[0].y = y;
    return out;
}

// A drawing from a Debian package as kolvena-cli places it: centred on a 3000 mm square area.
std::vector<CutObject> packaged(const std::string& path) {
    // Only the file name becomes the object's name. load_file may throw ImportError, which is left
    // to pass through to the test that asked for the drawing.
    std::vector<CutObject> out(1, CutObject(std::filesystem::path(path).filename().string(), load_file(path)));
    place_new(out[0], 3000, 3000);
    return out;
}

// Each name is the first part of the keys in GOLDEN, so renaming a drawing here orphans its six
// entries there.
std::vector<GoldenDrawing> drawings() {
    std::vector<GoldenDrawing> d{
        {"sign300", [] { return one_object("tabla", bench::sign(300), 20, 20); }},
        {"sign60_letters",
         [] {
             std::vector<CutObject> out;
             for (Polylines& l : bench::sign_letters(60)) {
                 // The box has to be taken before the next line moves the contours out of l.
                 const Box b = bbox(l);
                 out.emplace_back("bukva", std::move(l));
                 // An object's x and y say where the lower corner of its box goes: a 20 mm wide
                 // drawing at x 290 spans 290 to 310. Setting them to the box's own corner
                 // therefore leaves each letter where the sign has it, and the letters together
                 // still form the sign, but as separate objects.
                 out.back().x = b.minx;
                 out.back().y = b.miny;
             }
             return out;
         }},
        {"o_line_on_bar40", [] { return one_object("O", bench::o_line_on_bar(40), 10, 10); }},
        {"nested_squares40", [] { return one_object("kvadrati", bench::nested_squares(40), 10, 10); }},
        {"crossing_groups60", [] { return one_object("krugovi", bench::crossing_groups(60), 10, 10); }},
    };
    // The lambda copies the pointer f, which stays valid after the loop because it points to a
    // string literal. Capturing f by reference would leave it dangling by the time the test calls
    // it. The file's stem gives the key's name, such as "gost_sand".
    for (const char* f : {"/usr/share/librecad/patterns/gost_sand.dxf", "/usr/share/librecad/library/elektro/power/pe25.dxf",
                          "/usr/share/librecad/patterns/paisley.dxf", "/usr/share/librecad/patterns/hex.dxf",
                          "/usr/share/librecad/library/plan/architect/Complete-Lib-E.dxf"})
        d.push_back({std::filesystem::path(f).stem().string(), [f] { return packaged(f); }});
    return d;
}

// Hashes of the programs (feed 300, return home, start (0, 0), margin 10) by drawing, mode, kerf.
const std::map<std::string, std::uint64_t> GOLDEN = {
    {"sign300 auto 0", 0x563e3aa549dc2e52ull},
    {"sign300 auto 0.3", 0x9e6396abf63e58afull},
    {"sign300 top 0", 0x766b7037befec680ull},
    {"sign300 top 0.3", 0xbdd2f3ecfea53860ull},
    {"sign300 bottom 0", 0x22cb36ed3445eea4ull},
    {"sign300 bottom 0.3", 0x46cfdf5d69900daaull},
    {"sign60_letters auto 0", 0x7f30cb4c503a45b2ull},
    {"sign60_letters auto 0.3", 0xaa45de90ba1bfc58ull},
    {"sign60_letters top 0", 0x877b2d070ba88ab2ull},
    {"sign60_letters top 0.3", 0x8217b6e6442c95faull},
    {"sign60_letters bottom 0", 0x611cbb40f7d4c1adull},
    {"sign60_letters bottom 0.3", 0x20975e739008613bull},
    {"o_line_on_bar40 auto 0", 0x5cebd3e7fe53b323ull},
    {"o_line_on_bar40 auto 0.3", 0xdc984415b6eb6403ull},
    {"o_line_on_bar40 top 0", 0x5a3d6219b10fbd85ull},
    {"o_line_on_bar40 top 0.3", 0x0321cef28005f967ull},
    {"o_line_on_bar40 bottom 0", 0x10b2ec562ff6b0b5ull},
    {"o_line_on_bar40 bottom 0.3", 0x657b8c229f14d7adull},
    {"nested_squares40 auto 0", 0xb3ecaca1045f39d4ull},
    {"nested_squares40 auto 0.3", 0xfd933fb4e4be7baeull},
    {"nested_squares40 top 0", 0x3ef636a73642bca6ull},
    {"nested_squares40 top 0.3", 0x933973a544717dc9ull},
    {"nested_squares40 bottom 0", 0x70ab0236e6662f34ull},
    {"nested_squares40 bottom 0.3", 0xe3df437454fd7ee1ull},
    {"crossing_groups60 auto 0", 0xbd487c6f58c73866ull},
    {"crossing_groups60 auto 0.3", 0xdd5185720bb7a00full},
    {"crossing_groups60 top 0", 0xdd1bcdee440716b2ull},
    {"crossing_groups60 top 0.3", 0x49f25aea6ffc195bull},
    {"crossing_groups60 bottom 0", 0x33bb5a24463dab0eull},
    {"crossing_groups60 bottom 0.3", 0x9f93c2fa2226534eull},
    {"gost_sand auto 0", 0x5ad136fc3031b772ull},
    {"gost_sand auto 0.3", 0x6abd4563da54bf29ull},
    {"gost_sand top 0", 0x118d843d8b67e822ull},
    {"gost_sand top 0.3", 0xd7e5c0056c16870aull},
    {"gost_sand bottom 0", 0xa85c63b038b60590ull},
    {"gost_sand bottom 0.3", 0x5a79d6d79a5a106dull},
    {"pe25 auto 0", 0x4118e13cbecbf628ull},
    {"pe25 auto 0.3", 0x0289afddf6048c3aull},
    {"pe25 top 0", 0x3418e7eed1d28c75ull},
    {"pe25 top 0.3", 0x445c0e156289e76bull},
    {"pe25 bottom 0", 0xe6a4f95e8043e69bull},
    {"pe25 bottom 0.3", 0x3838e525414a0724ull},
    {"paisley auto 0", 0xea4940788d1ca2b0ull},
    {"paisley auto 0.3", 0xd4879aaea7be0cc0ull},
    {"paisley top 0", 0xc5db3863f693e8dfull},
    {"paisley top 0.3", 0xb37b30e693809912ull},
    {"paisley bottom 0", 0x5d398c11d6045a5aull},
    {"paisley bottom 0.3", 0x2af42598d1d3a343ull},
    {"hex auto 0", 0xc35ea996467fdfe0ull},
    {"hex auto 0.3", 0x5f0ee4e2c7981eefull},
    {"hex top 0", 0x89c41d2317996359ull},
    {"hex top 0.3", 0x10959e14287a7afeull},
    {"hex bottom 0", 0x2b87b6e0d379d86eull},
    {"hex bottom 0.3", 0xf482a3ffb8e71fa5ull},
    {"Complete-Lib-E auto 0", 0xc776144ae55faf5aull},
    {"Complete-Lib-E auto 0.3", 0x3acdc98e29743810ull},
    {"Complete-Lib-E top 0", 0x8a907b77890e14e0ull},
    {"Complete-Lib-E top 0.3", 0x2dadcc5a36bdc475ull},
    {"Complete-Lib-E bottom 0", 0x6d066167316aa466ull},
    {"Complete-Lib-E bottom 0.3", 0x1bab04072ed68875ull},
};

}  // namespace

// Objects are built once per drawing and then planned in three modes with two kerfs, six programs
// in all. Mismatches are reported as they turn up without stopping the run, while keys that have
// no hash are gathered and reported together at the end.
TEST(ProgramsStayTheSame, OnSignsGeneratedAndPackagedDrawings) {
    std::string missing, table;
    for (const GoldenDrawing& d : drawings()) {
        std::vector<CutObject> objects;
        try {
            objects = d.objects();
        } catch (const ImportError&) {
            // The GOLDEN entries of a skipped drawing go unchecked and its lines do not appear in
            // the printed table.
            continue;  // a packaged drawing that is not installed here
        }
        for (const char* mode : {"auto", "top", "bottom"})
            for (double kerf : {0.0, 0.3}) {
                // The kerf is spelled by hand because std::to_string would give "0.300000". The
                // result must match GOLDEN's keys to the letter, as in "sign300 auto 0.3".
                const std::string key = d.name + " " + mode + " " + (kerf == 0.0 ? "0" : "0.3");
                const CutPath path = plan_path(kerfed_contours(objects, kerf, nullptr), {0, 0}, true, mode, 10.0);
                const std::uint64_t h = fnv1a(make_gcode(path, 300).text());
                char line[160];
                // Each line is written as an initializer of GOLDEN, ready to be pasted in. The
                // cast is needed because uint64_t may be unsigned long, while %llx expects
                // unsigned long long.
                std::snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull},\n", key.c_str(), static_cast<unsigned long long>(h));
                table += line;
                const auto it = GOLDEN.find(key);
                if (it == GOLDEN.end())
                    missing += key + "\n";
                else
                    EXPECT_EQ(it->second, h) << key;
            }
    }
    // The table holds every program hashed in this run, not just those without an entry. It is
    // printed only when a key is missing; a hash that merely differs shows up in the comparison
    // above, where the values are printed in decimal.
    EXPECT_TRUE(missing.empty()) << "no hash for:\n" << missing << "table:\n" << table;
}

// The traverse modes on a sign of a hundred rows, where rows line up with rows seven below them
// and the search meets the same drops again and again: the programs stay as they were.
TEST(ProgramsStayTheSame, OnTheLargeSignInTheTraverseModes) {
    const std::map<std::string, std::uint64_t> golden = {
        {"top", 0x008514e52120aa05ull},
        {"bottom", 0x9846ff9098d4a24dull},
    };
    const std::vector<CutObject> objects = one_object("tabla", bench::sign(3000), 20, 20);
    for (const auto& [mode, want] : golden) {
        const CutPath path = plan_path(kerfed_contours(objects, 0.0, nullptr), {0, 0}, true, mode, 10.0);
        const std::uint64_t h = fnv1a(make_gcode(path, 300).text());
        // The message repeats the new hash in hexadecimal, the form used in the table above, since
        // the comparison itself prints decimal numbers.
        EXPECT_EQ(want, h) << mode << " 0x" << std::hex << h;
    }
}

// Offsets shared among threads come back in object order and part order, whatever the count.
TEST(ProgramsStayTheSame, KerfDoesNotDependOnThreads) {
    const Polylines sign = bench::sign(90);
    const Polylines crossing = bench::crossing_groups(30);
    // One thread is the reference that each of the other counts is compared with.
    for (int threads : {2, 3, 8}) {
        EXPECT_EQ(apply_kerf(sign, 0.3, threads), apply_kerf(sign, 0.3, 1)) << threads;
        EXPECT_EQ(apply_kerf(crossing, -0.4, threads), apply_kerf(crossing, -0.4, 1)) << threads;
    }
    std::vector<CutObject> letters;
    // Moving out of l works because the loop keeps the returned vector alive and binds its
    // elements by non-const reference. The letters are not put back in their places here, as only
    // the order of the results matters.
    for (Polylines& l : bench::sign_letters(40)) letters.emplace_back("bukva", std::move(l));
    const Polylines one = kerfed_contours(letters, 0.3, nullptr, 1);
    EXPECT_EQ(kerfed_contours(letters, 0.3, nullptr, 4), one);
    EXPECT_EQ(kerfed_contours(letters, 0.3, nullptr, 64), one);  // fewer objects than threads
}

// An object whose offset fails is named, taken without kerf, and keeps its place.
TEST(ProgramsStayTheSame, FailedOffsetKeepsItsPlace) {
    std::vector<CutObject> objects(3);
    objects[0] = CutObject("a", {bench::square(0, 0, 10, 10)});
    objects[1] = CutObject("losh", {bench::square(0, 0, 10, 10)});
    // The NaN is set after construction, so the constructor still sees a sound square. It sits in
    // the third vertex, the one looked up again in the result below.
    objects[1].base[0][2].x = std::nan("");
    objects[2] = CutObject("c", {bench::square(0, 0, 5, 5)});
    // The null pointer checks that results are matched by position: it takes slot 2 with no
    // contours and no error, so objects[2] comes back in slot 3.
    const std::vector<const CutObject*> ptrs{&objects[0], &objects[1], nullptr, &objects[2]};
    for (int threads : {1, 4}) {
        const std::vector<KerfedObject> r = kerf_objects(ptrs, 1.0, threads);
        ASSERT_EQ(r.size(), 4u);
        EXPECT_TRUE(r[0].error.empty());
        // rfind with position 0 tests for a prefix; the rest of the message is left open.
        EXPECT_EQ(r[1].error.rfind("Kerf ne uspea za losh: ", 0), 0u) << r[1].error;
        ASSERT_EQ(r[1].contours.size(), 1u);  // the world contour, its NaN included
        EXPECT_EQ(r[1].contours[0].size(), 5u);
        // The vertex is checked by itself because a NaN is unequal even to itself, so comparing
        // the whole contour with an expected one could not succeed.
        EXPECT_TRUE(std::isnan(r[1].contours[0][2].x));
        EXPECT_TRUE(r[2].contours.empty() && r[2].error.empty());
        EXPECT_EQ(r[3].contours, apply_kerf(objects[2].world(), 1.0));
    }
    std::vector<std::string> logged;
    // The same failure seen through the callback: one line for the one bad object, even with three
    // threads.
    kerfed_contours(objects, 1.0, [&](const std::string& l) { logged.push_back(l); }, 3);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Kerf ne uspea za losh", 0), 0u);
}

// The length is that of path_points, repeats at joints and within segments skipped.
TEST(ProgramsStayTheSame, PathLengthOverPathPoints) {
    // After the repeats are dropped the points are (0, 0), (3, 4), (6, 8) and (0, 0), which gives
    // 5 + 5 + 10 = 20. The point 1e-7 above (3, 4) is within the 1e-6 that merges points; keeping
    // it would add about 2e-8, enough to fail the exact comparison.
    const CutPath path{{SegKind::lead, {{0, 0}, {3, 4}}}, {SegKind::cut, {{3, 4}, {3, 4 + 1e-7}, {6, 8}, {6, 8}}}, {SegKind::return_, {{6, 8}, {0, 0}}}};
    const Polyline pts = path_points(path);
    double want = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i) want += dist(pts[i - 1], pts[i]);
    // The comparison has no tolerance, so path_length must arrive at the very same double as this
    // sum, rounding included.
    EXPECT_EQ(path_length(path), want);
    // The path is planned a second time inside the lambda, so this also relies on plan_path giving
    // the same path for the same input.
    EXPECT_EQ(path_length(plan_path(bench::sign(30), {0, 0})), [] {
        const Polyline p = path_points(plan_path(bench::sign(30), {0, 0}));
        double s = 0.0;
        for (std::size_t i = 1; i < p.size(); ++i) s += dist(p[i - 1], p[i]);
        return s;
    }());
}
