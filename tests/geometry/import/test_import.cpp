// Drawing import: the SVG and DXF readers, joining, simplification, the closed-versus-open
// selection, and hostile files that must end in a clear error.
#include "dxf_writer.h"
#include "import.h"
#include "import_detail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace {

// With the default root, one user unit is one millimetre, so expected sizes can be read straight
// from the body. Pass another root to test units and view boxes. The text is joined as it stands,
// without escaping, and the xlink prefix is declared for bodies that use xlink:href.
std::string svg(const std::string& body, const std::string& root = R"(width="100mm" height="100mm" viewBox="0 0 100 100")") {
    return R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )" +
           root + ">" + body + "</svg>";
}

// A minimal text DXF: header variables, blocks and modelspace entities as group pairs.
std::string dxf(const std::string& entities, const std::string& blocks = "", int insunits = -1) {
    std::string s = "0\nSECTION\n2\nHEADER\n";
    // The default of -1 leaves the variable out of the header altogether, which is a different
    // case from writing a unit code of 0.
    if (insunits >= 0) s += "9\n$INSUNITS\n70\n" + std::to_string(insunits) + "\n";
    s += "0\nENDSEC\n";
    // Blocks have to come before the entities that insert them, and without any the whole section
    // is left out.
    if (!blocks.empty()) s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return s + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}
// Streams print six significant digits by default, so 10.04 survives but a coordinate with more
// digits would be rounded before the reader sees it. Choose test values with that in mind.
std::string line(double x1, double y1, double x2, double y2) {
    std::ostringstream o;
    o << "0\nLINE\n8\n0\n10\n" << x1 << "\n20\n" << y1 << "\n30\n0\n11\n" << x2 << "\n21\n" << y2 << "\n31\n0\n";
    return o.str();
}
// The extra text goes in after the radius as ready group pairs, each code and value on its own
// line; the mirrored circle passes its extrusion direction this way.
std::string circle(double x, double y, double r, const std::string& extra = "") {
    std::ostringstream o;
    o << "0\nCIRCLE\n8\n0\n10\n" << x << "\n20\n" << y << "\n30\n0\n40\n" << r << "\n" << extra;
    return o.str();
}
// One bulge is used for all the vertices, and zero writes no group 42 at all. Group 70 holds the
// closed flag, so the first point need not be repeated at the end.
std::string lwpoly(const std::vector<Point>& pts, bool closed, double bulge = 0) {
    std::ostringstream o;
    o << "0\nLWPOLYLINE\n8\n0\n90\n" << pts.size() << "\n70\n" << (closed ? 1 : 0) << "\n";
    for (const Point& p : pts) {
        o << "10\n" << p.x << "\n20\n" << p.y << "\n";
        if (bulge != 0) o << "42\n" << bulge << "\n";
    }
    return o.str();
}
// A 2D POLYLINE with its VERTEX records and SEQEND, as DXF libraries write it.
std::string polyline2d(const std::vector<Point>& pts, bool closed) {
    std::ostringstream o;
    // Group 66 announces that VERTEX records follow, and the SEQEND below ends them. The entity's
    // own 10/20/30 point is only a placeholder; the coordinates come from the vertices.
    o << "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n70\n" << (closed ? 1 : 0) << "\n";
    for (const Point& p : pts) o << "0\nVERTEX\n8\n0\n10\n" << p.x << "\n20\n" << p.y << "\n30\n0\n";
    o << "0\nSEQEND\n8\n0\n";
    return o.str();
}
std::string insert(const std::string& name, double x, double y, double sx = 1, double sy = 1, double angle = 0,
                   int cols = 1, int rows = 1, double csp = 0, double rsp = 0) {
    std::ostringstream o;
    o << "0\nINSERT\n8\n0\n2\n" << name << "\n10\n" << x << "\n20\n" << y << "\n30\n0\n41\n" << sx << "\n42\n" << sy
      << "\n50\n" << angle << "\n";
    // The array groups are written only for more than one column or row, so a plain insert also
    // tests the reader's defaults for them.
    if (cols > 1 || rows > 1) o << "70\n" << cols << "\n71\n" << rows << "\n44\n" << csp << "\n45\n" << rsp << "\n";
    return o.str();
}
// The base point is the spot in the block that lands on the insertion point, so the reader has to
// subtract it before it scales and rotates.
std::string block(const std::string& name, const std::string& body, double bx = 0, double by = 0) {
    std::ostringstream o;
    o << "0\nBLOCK\n8\n0\n2\n" << name << "\n70\n0\n10\n" << bx << "\n20\n" << by << "\n30\n0\n3\n" << name << "\n"
      << body << "0\nENDBLK\n8\n0\n";
    return o.str();
}

// Writes a fixture to a temporary file that goes away with the test.
struct TempFile {
    std::filesystem::path path;
    // The process id keeps test runs side by side from sharing a file, and the name goes last so
    // that its extension survives, because load_file picks the reader by it.
    TempFile(const std::string& name, const std::string& text)
        : path(std::filesystem::temp_directory_path() / ("kolvena_test_" + std::to_string(::getpid()) + "_" + name)) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the test reads it. Binary mode keeps the bytes as given, zero bytes
        // included.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Do not copy a TempFile: the copy's destructor would remove the file while the other object
    // still names it.
    ~TempFile() { std::filesystem::remove(path); }
};

// Adds up the true results of is_closed, so the open polylines are what is left of ps.size().
std::size_t closed_count(const Polylines& ps) {
    std::size_t n = 0;
    for (const Polyline& p : ps) n += is_closed(p);
    return n;
}

// Measures the points only, not the chords between them. A coarse polygon with its corners on the
// circle scores 0, so chord error needs a check of its own.
double max_radius_error(const Polyline& p, Point c, double r) {
    double e = 0;
    for (const Point& q : p) e = std::max(e, std::abs(dist(q, c) - r));
    return e;
}

}  // namespace

// ---------------------------------------------------------------- SVG

TEST(Svg, ShapesComeOutInMillimetresYUp) {
    // The results come in document order, so out[0] is the rect and out[1] the circle, whose
    // centre (50, 25) becomes (50, -25) after the flip.
    const Polylines out = parse_svg(svg(R"(<rect x="0" y="0" width="100" height="50"/><circle cx="50" cy="25" r="10"/>)",
                                        R"(width="100mm" height="50mm" viewBox="0 0 100 50")"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(closed_count(out), 2u);
    const Box b = bbox({out[0]});
    EXPECT_NEAR(b.minx, 0, 1e-9);
    EXPECT_NEAR(b.maxx, 100, 1e-9);
    EXPECT_NEAR(b.miny, -50, 1e-9);  // Y flipped to point up
    EXPECT_NEAR(b.maxy, 0, 1e-9);
    EXPECT_LT(max_radius_error(out[1], {50, -25}, 10), 1e-9);
}

TEST(Svg, TransformsUnitsAndViewport) {
    struct Case {
        const char* name;
        std::string doc;
        Box box;
        double tol;
    };
    // CSS counts 96 px to the inch, so one px is 0.264583 mm. This applies where the root gives no
    // physical size.
    const double px = 25.4 / 96;
    // The order of transforms decides several boxes. In the use with scale(2), the 4 x 2 rect
    // first moves to (10, 20) and is then doubled: x 20 ... 28, y 40 ... 44, flipped to -44 ...
    // -40. The symbol without a size fits its 10 x 10 box into 200 x 100 px at a scale of 10 and
    // is centred, so it covers x 50 ... 150. Under rotate(90), (10, 10) goes to (-10, 10), which
    // is (-10, -10) in millimetres.
    const Case cases[] = {
        {"nested group transforms", svg(R"~(<g transform="translate(10 0)"><g transform="scale(2)"><rect width="5" height="5"/></g></g>)~"),
         {10, -10, 20, 0}, 1e-9},
        {"no width or height: the view box size in px", svg(R"(<rect width="200" height="100"/>)", R"(viewBox="0 0 200 100")"),
         {0, -100 * px, 200 * px, 0}, 1e-9},
        {"a root sized in percent takes the view box's size", svg(R"(<rect width="200" height="100"/>)", R"(width="100%" height="100%" viewBox="0 0 200 100")"),
         {0, -100 * px, 200 * px, 0}, 1e-9},
        {"plain px document", svg(R"(<rect width="96" height="96"/>)", R"(width="960" height="960")"), {0, -25.4, 25.4, 0}, 1e-9},
        {"use with x, y and its own transform", svg(R"~(<defs><rect id="r" width="4" height="2"/></defs><use xlink:href="#r" x="10" y="20" transform="scale(2)"/>)~"),
         {20, -44, 28, -40}, 1e-9},
        {"SVG 2 plain href", svg(R"(<defs><rect id="r" width="4" height="2"/></defs><use href="#r" x="1"/>)"), {1, -2, 5, 0}, 1e-9},
        {"transform on a path", svg(R"~(<path transform="scale(0.5)" d="M0 0 H100 V100 H0 Z"/>)~", R"(width="200" height="200")"),
         {0, -50 * px, 50 * px, 0}, 1e-9},
        {"transform after a path's data", svg(R"~(<path d="M0 0 H10 V10 H0 Z" transform="translate(5 0)"/>)~"), {5, -10, 15, 0}, 1e-9},
        {"transform on a polygon", svg(R"~(<polygon transform="translate(20 10)" points="0,0 10,0 10,10"/>)~"), {20, -20, 30, -10}, 1e-9},
        {"transform on a polyline", svg(R"~(<polyline points="0,0 10,0 10,10" transform="rotate(90)"/>)~"), {-10, -10, 0, 0}, 1e-9},
        {"use of a symbol: its view box onto the use's size",
         svg(R"(<symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10"/></symbol><use xlink:href="#s" x="80" y="40" width="20" height="20"/>)",
             R"(width="200" height="200")"),
         {80 * px, -60 * px, 100 * px, -40 * px}, 1e-9},
        {"use of a symbol without a size fills the viewport",
         svg(R"(<symbol id="s" viewBox="0 0 10 10"><rect width="10" height="10"/></symbol><use xlink:href="#s"/>)",
             R"(width="200" height="100")"),
         {50 * px, -100 * px, 150 * px, 0}, 1e-9},
        {"a switch draws its first child that may be drawn",
         svg(R"(<switch><foreignObject requiredExtensions="http://ns.adobe.com/AdobeIllustrator/10.0/"/><desc>x</desc><rect width="10" height="10"/><rect x="50" width="10" height="10"/></switch>)"),
         {0, -10, 10, 0}, 1e-9},
        {"unknown attributes and CSS are tolerated",
         svg(R"(<rect foo="1" data-x="2" style="fill:red;mix-blend-mode:multiply;bogus-prop:3" width="3" height="3" paint-order="stroke"/>)"),
         {0, -3, 3, 0}, 1e-9},
    };
    for (const Case& c : cases) {
        Polylines out;
        ASSERT_NO_THROW(out = parse_svg(c.doc)) << c.name;
        // Without any polyline there is no box to compare, so the test stops here with the case
        // name instead of reporting four odd numbers.
        ASSERT_FALSE(out.empty()) << c.name;
        const Box b = bbox(out);
        EXPECT_NEAR(b.minx, c.box.minx, c.tol) << c.name;
        EXPECT_NEAR(b.miny, c.box.miny, c.tol) << c.name;
        EXPECT_NEAR(b.maxx, c.box.maxx, c.tol) << c.name;
        EXPECT_NEAR(b.maxy, c.box.maxy, c.tol) << c.name;
    }
}

TEST(Svg, WhatIsNotProduced) {
    struct Case {
        const char* name;
        std::string body;
        std::size_t polylines;
    };
    // The counts tell apart what is skipped alone from what stops more. A bad radius loses its
    // circle but not the rect after it. The use that refers to itself gives 2: the rect itself and
    // one copy, after which the loop is cut. Of the five paths with extreme numbers only the last
    // one, with ordinary coordinates, remains.
    const Case cases[] = {
        {"visibility hidden on a group", R"(<g visibility="hidden"><rect width="5" height="5"/></g><rect width="1" height="1"/>)", 1},
        {"a child may make itself visible again", R"(<g visibility="hidden"><rect visibility="visible" width="5" height="5"/></g>)", 1},
        {"hidden by style", R"(<rect style="visibility:hidden" width="5" height="5"/>)", 0},
        {"display none on a group", R"(<g display="none"><rect width="5" height="5"/><g><circle r="3"/></g></g>)", 0},
        {"display none on the shape itself, after its data", R"(<path d="M0 0 L5 5" display="none"/>)", 0},
        {"definitions, clip paths, patterns, masks", R"(<defs><rect width="5" height="5"/></defs><clipPath><rect width="1" height="1"/></clipPath><pattern><rect width="1" height="1"/></pattern><mask><rect width="1" height="1"/></mask>)", 0},
        {"text and images", R"(<text x="1" y="1">Zdravo</text><image width="5" height="5" xlink:href="x.png"/>)", 0},
        {"a move followed by a close", R"(<path d="M 10 10 Z"/>)", 0},
        {"a shape whose data fails", R"(<circle cx="1" cy="1" r="-4"/><rect width="1" height="1"/>)", 1},
        {"external use is never followed", R"(<use xlink:href="other.svg#a"/><use href="http://example.com/x.svg#b"/>)", 0},
        {"a use that refers to itself", R"(<g id="a"><rect width="1" height="1"/><use xlink:href="#a"/></g>)", 2},
        {"a switch draws one child only", R"(<switch><g><rect width="1" height="1"/></g><rect width="5" height="5"/><circle r="2"/></switch>)", 1},
        {"a switch whose first drawable child is text draws no shape", R"(<switch><text>a</text><rect width="5" height="5"/></switch>)", 0},
        {"NaN and huge coordinates are dropped", R"(<path d="M 0 0 L 1e308 5"/><path d="M 0 0 L 1e999 5"/><path d="M 0 0 C 1e300 0 0 1e300 1 1"/><path d="M 0 0 A 1e300 1e300 0 0 1 1e300 0"/><path d="M0 0 L 1 1"/>)", 1},
    };
    for (const Case& c : cases) {
        Polylines out;
        // Unwanted content is passed over quietly: an exception would lose the good shapes of the
        // same document too.
        ASSERT_NO_THROW(out = parse_svg(svg(c.body))) << c.name;
        EXPECT_EQ(out.size(), c.polylines) << c.name;
    }
}

TEST(Svg, CurvePointCounts) {
    // One user unit is one millimetre here; r = 2L/pi gives a quarter arc of length L.
    struct Case {
        const char* name;
        std::string d;
        std::size_t points;  // of the one polyline, the move's point included
    };
    auto quarter = [](double len) {
        char buf[200];
        // A quarter circle has the length pi * r / 2. For 10 mm, r is 6.366, and the arc runs from
        // (0, 0) to (r, r).
        const double r = 2 * len / M_PI;
        // 17 significant digits carry a double through text unchanged, so the arc keeps the
        // intended length and a count on the edge of rounding does not shift.
        std::snprintf(buf, sizeof buf, "M 0 0 A %.17g %.17g 0 0 1 %.17g %.17g", r, r, r, r);
        return std::string(buf);
    };
    // Curves get two chords per millimetre, but at least four. A 10 mm arc therefore has 20 chords
    // and 21 points, while 1 mm would give only 2 chords and is raised to 4, or 5 points. Straight
    // segments are not divided, whatever their length.
    const Case cases[] = {
        {"a straight segment adds one point", "M 0 0 L 10 0", 2},
        {"a quarter arc of 1 mm adds the minimum of 4", quarter(1.0), 5},
        {"a quarter arc of 10 mm adds 20", quarter(10.0), 21},
        {"a cubic of 10 mm adds 20", "M 0 0 C 3 0 7 0 10 0", 21},
        {"a close adds the first point", "M 0 0 L 10 0 L 10 10 Z", 4},
    };
    for (const Case& c : cases) {
        const Polylines out = parse_svg(svg("<path d=\"" + c.d + "\"/>"));
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].size(), c.points) << c.name;
    }
}

TEST(Svg, ArcsFollowTheirSweep) {
    // The sweep flag decides the side: from (0, 0) to (10, 0) with radius 5, sweep 1 runs
    // the positive-angle way of SVG's y-down frame, through SVG y = -5, which is +5 mm.
    const Polylines s1 = parse_svg(svg(R"(<path d="M 0 0 A 5 5 0 0 1 10 0"/>)"));
    // The same ends with sweep 0 give the mirror image below the chord, so a reader that ignored
    // the flag would fail one of the two.
    const Polylines s0 = parse_svg(svg(R"(<path d="M 0 0 A 5 5 0 0 0 10 0"/>)"));
    ASSERT_EQ(s1.size(), 1u);
    ASSERT_EQ(s0.size(), 1u);
    EXPECT_NEAR(bbox(s1).maxy, 5, 1e-9);
    EXPECT_NEAR(bbox(s1).miny, 0, 1e-9);
    EXPECT_NEAR(bbox(s0).miny, -5, 1e-9);
    EXPECT_NEAR(bbox(s0).maxy, 0, 1e-9);
    EXPECT_LT(max_radius_error(s1[0], {5, 0}, 5), 1e-9);
    // A large arc takes the long way round: three quarters of the circle about (0, 0).
    const Polylines big = parse_svg(svg(R"(<path d="M 0 5 A 5 5 0 1 1 5 0"/>)"));
    ASSERT_EQ(big.size(), 1u);
    EXPECT_NEAR(bbox(big).minx, -5, 1e-9);
    EXPECT_NEAR(bbox(big).maxy, 5, 1e-9);
    EXPECT_LT(max_radius_error(big[0], {0, 0}, 5), 1e-9);
    // The circle's arcs stay on the circle and close up.
    const Polylines c = parse_svg(svg(R"(<circle cx="20" cy="20" r="7"/>)"));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(is_closed(c[0]));
    // The centre is flipped along with the points, so the radius is measured from (20, -20).
    EXPECT_LT(max_radius_error(c[0], {20, -20}, 7), 1e-9);
    // Ellipses and rounded corners come as arcs too.
    const Polylines e = parse_svg(svg(R"(<ellipse cx="10" cy="10" rx="8" ry="3"/><rect width="10" height="6" rx="2"/>)"));
    ASSERT_EQ(e.size(), 2u);
    const Box eb = bbox({e[0]}), rb = bbox({e[1]});
    EXPECT_NEAR(eb.minx, 2, 1e-9);
    EXPECT_NEAR(eb.maxx, 18, 1e-9);
    EXPECT_NEAR(eb.miny, -13, 0.01);  // chords may straddle the extremes
    EXPECT_NEAR(eb.maxy, -7, 0.01);
    EXPECT_NEAR(rb.maxx, 10, 1e-9);
    EXPECT_NEAR(rb.miny, -6, 1e-9);
    // Four chords have five points, so four corners give at least 20, and the return to the first
    // point takes the total above that. Square corners would give only 5.
    EXPECT_GT(e[1].size(), 4u * 5u);  // four corner arcs of at least 4 chords each
}

// A drawing of thousands of top-level elements is read in parts on several threads: it must
// read exactly as the same elements inside one group, which is read as one. Uses reach
// targets in other parts; the root's viewport and visibility reach every part.
TEST(Svg, ManyTopLevelElementsReadAsInOneGroup) {
    // The star stands in the first element, while the uses of it are spread over the whole
    // drawing, so most of them look up an id from far away.
    std::string body = R"(<defs><path id="star" d="M 0 0 L 4 1 L 1 4 Z"/></defs>)";
    for (int i = 0; i < 6000; ++i) {
        // The elements lie on a grid 97 wide: number 200 goes to x = 6, y = 2. Different positions
        // make a swapped or lost part show up in the comparison.
        const std::string x = std::to_string(i % 97), y = std::to_string(i / 97);
        // Each of the six kinds comes up 1000 times. The ellipses have display:none and add
        // nothing, and the circles set their own visibility, which matters under the hidden root.
        switch (i % 6) {
            case 0: body += "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"0.5\" height=\"0.25\"/>"; break;
            case 1: body += "<use xlink:href=\"#star\" transform=\"translate(" + x + " " + y + ") scale(0.1)\"/>"; break;
            case 2: body += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"0.3\" visibility=\"visible\"/>"; break;
            case 3: body += "<g transform=\"rotate(" + x + ")\"><path d=\"M " + x + " " + y + " l 1 0 l 0 1 z\"/></g>"; break;
            case 4: body += "<use xlink:href=\"#far\" x=\"" + x + "\"/>"; break;
            default: body += "<ellipse cx=\"" + x + "\" cy=\"" + y + "\" rx=\"0.4\" ry=\"0.2\" style=\"display:none\"/>";
        }
        // This target appears after most of its uses, so a reference has to work forwards as well
        // as backwards.
        if (i == 5500) body += R"(<rect id="far" width="0.2" height="0.2"/>)";
    }
    // The first root moves the origin and changes the scale, and the second hides what does not
    // make itself visible. A part read without its root's settings would differ from the grouped
    // version.
    for (const std::string root : {R"(width="200mm" height="100mm" viewBox="-5 -5 110 70")",
                                   R"(width="100mm" height="100mm" viewBox="0 0 100 100" style="visibility:hidden")"}) {
        const Polylines parts = parse_svg(svg(body, root));
        const Polylines whole = parse_svg(svg("<g>" + body + "</g>", root));
        // Compared exactly, in both order and coordinates, so the parts have to be put back in
        // document order and go through the same arithmetic.
        EXPECT_EQ(parts, whole) << root;
        // Two empty results would also be equal, hence the lower bounds. Visible, five kinds of
        // 1000 and the far rect give 5001; under the hidden root only the 1000 circles remain.
        EXPECT_GT(parts.size(), root.find("hidden") == std::string::npos ? 4000u : 900u) << root;
    }
}

// The runs of one read on several threads share one point budget: a run stops when all of
// them together would pass it, though its own points are well within.
TEST(ImportSink, RunsSharingABudgetStopTogether) {
    // The sinks hold a pointer to the budget, so it is declared first and outlives them.
    import_detail::SharedBudget budget;
    import_detail::Sink first(&budget), second(&budget), alone;
    // Three fifths of the limit: one such line fits, but two make six fifths. That way the second
    // sink fails because of the sum and not because of its own size.
    const Polyline most(MAX_POINTS / 5 * 3, Point{1, 1});
    first.emit(most);
    EXPECT_NO_THROW(alone.emit(most));  // a sink of its own has the whole budget
    EXPECT_THROW(second.emit(most), ImportError);
    // Reserving is checked against the shared total as well: three fifths already used and a half
    // asked for come to 110 percent.
    EXPECT_THROW(second.reserve_points(MAX_POINTS / 2), ImportError);
    EXPECT_NO_THROW(second.reserve_points(100));
    // The refused line and both reservations leave the count as it was, so it holds just the
    // points that the first sink emitted.
    EXPECT_EQ(budget.points.load(), most.size());
}

TEST(Svg, HostileDocumentsEndInErrors) {
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    // The groups are not closed and go 100,000 deep. A reader that recursed without a limit would
    // run out of stack before it noticed the missing end tags.
    for (int i = 0; i < 100000; ++i) deep += "<g>";
    std::string bomb;
    for (int i = 0; i < 9; ++i) bomb += "<g id=\"l" + std::to_string(i + 1) + "\">" + std::string(10 * 0, ' ');
    std::string fan = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    // Each level uses the one below it ten times, so l9 stands for 10 to the 9th rects though the
    // text holds only 90 uses. The limit has to act during expansion, because the file itself is
    // small.
    for (int i = 1; i <= 9; ++i) {
        fan += "<g id=\"l" + std::to_string(i) + "\">";
        for (int k = 0; k < 10; ++k) fan += "<use xlink:href=\"#l" + std::to_string(i - 1) + "\"/>";
        fan += "</g>";
    }
    fan += "</defs><use xlink:href=\"#l9\"/>";
    std::string many_uses;
    // These go beside the fan at top level, enough elements for the reader to split the work, and
    // each one alone is already too much.
    for (int i = 0; i < 5000; ++i) many_uses += "<use xlink:href=\"#l9\"/>";
    std::string many_elements, many_attributes;
    // A desc draws nothing, so a limit on drawn points would not catch this. The same goes for the
    // attributes, which all sit on a single rect.
    for (int i = 0; i < 1000001; ++i) many_elements += "<desc/>";
    for (int i = 0; i < 4000001; ++i) many_attributes += "a=\"\" ";
    struct Case {
        const char* name;
        std::string doc;
    };
    // The cut at 120 characters falls inside the root's start tag, in its second attribute, so the
    // truncated document has no complete element at all.
    const Case cases[] = {
        {"not XML", "this is not a drawing"},
        {"truncated", svg("<rect width=\"1\" height=\"1\"/>").substr(0, 120)},
        {"mismatched tags", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>"},
        {"another XML root", "<html><body/></html>"},
        {"absurd nesting", deep},
        {"use fan-out of a billion", svg(fan)},
        // read in parts on several threads, the parts' counts together are the budget
        {"a fan-out used from thousands of top-level elements", svg(fan + many_uses)},
        // counted before the tree is built, drawn or not
        {"a million and one elements", svg(many_elements)},
        {"four million and one attributes", svg("<rect " + many_attributes + "width=\"1\" height=\"1\"/>")},
    };
    for (const Case& c : cases) {
        // Only ImportError is caught. Another exception type escapes and fails the test, so errors
        // from the XML library must not leak out in their own type.
        try {
            parse_svg(c.doc);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ImportError& e) {
            // A message of more than ten characters rules out an empty or one-word text; the exact
            // wording is left free.
            EXPECT_GT(std::string(e.what()).size(), 10u) << c.name;
        }
    }
}

TEST(Svg, EntitiesAreNeverExpandedOrResolved) {
    // Billion laughs and an external entity: the parser knows no DTD, so neither is ever
    // expanded or fetched; the document's real shapes still come through.
    std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY lol \"lol\">";
    // lol1 repeats the plain &lol; ten times and each later entity repeats the one before it, so
    // lol9 would expand to a billion copies. The conditional drops the number for i = 1, where the
    // name has none.
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&lol" + std::string(i > 1 ? std::to_string(i - 1) : "") + ";";
        dtd += "\">";
    }
    dtd += "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>";
    const std::string doc = dtd + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>&lol9;&xxe;</text>"
                                  "<rect id=\"&xxe;\" width=\"1\" height=\"1\"/></svg>";
    const auto t0 = std::chrono::steady_clock::now();
    Polylines out;
    ASSERT_NO_THROW(out = parse_svg(doc));
    // The one polyline is the rect, which is kept although its id contains an entity that stays
    // unresolved. The text is not drawn.
    EXPECT_EQ(out.size(), 1u);
    // A wall-clock limit, since expansion would show up as time and memory rather than as a wrong
    // count. Two seconds leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// ---------------------------------------------------------------- DXF

TEST(Dxf, EntitiesBecomePolylines) {
    struct Case {
        const char* name;
        std::string doc;
        std::size_t polylines;
        Box box;
        double tol;
    };
    // For the insert, the block line from (1, 0) to (2, 0) is moved by its base point to (0, 0)
    // ... (1, 0), doubled, turned upright and moved to x = 100, which ends at (100, 2). In the
    // array the last column starts at 20 and its line is 1 long, so x reaches 21. A bulge of 1 is
    // a half circle run counterclockwise, so between (0, 0) and (10, 0) it dips to y = -5. The
    // curve cases allow 0.02 because chords may miss the extremes.
    const Case cases[] = {
        {"line", dxf(line(1, 2, 3, 4)), 1, {1, 2, 3, 4}, 1e-12},
        {"circle", dxf(circle(0, 0, 20)), 1, {-20, -20, 20, 20}, 0.02},
        {"mirrored circle (extrusion 0 0 -1) lands at -x", dxf(circle(10, 5, 1, "210\n0\n220\n0\n230\n-1\n")), 1, {-11, 4, -9, 6}, 0.02},
        {"arc from 0 to 90 degrees", dxf("0\nARC\n8\n0\n10\n0\n20\n0\n30\n0\n40\n10\n50\n0\n51\n90\n"), 1, {0, 0, 10, 10}, 1e-9},
        {"half-circle bulge", dxf(lwpoly({{0, 0}, {10, 0}}, false, 1.0)), 1, {0, -5, 10, 0}, 0.02},
        {"ellipse", dxf("0\nELLIPSE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n40\n0.5\n41\n0\n42\n6.283185307179586\n"), 1,
         {-10, -5, 10, 5}, 0.02},
        {"INSUNITS 1 scales by 25.4", dxf(line(0, 0, 1, 2), "", 1), 1, {0, 0, 25.4, 50.8}, 1e-9},
        {"INSUNITS 6 is taken as mm", dxf(line(0, 0, 1, 2), "", 6), 1, {0, 0, 1, 2}, 1e-12},
        {"insert: base point, scale, rotation", dxf(insert("B", 100, 0, 2, 2, 90), block("B", line(1, 0, 2, 0), 1, 0)), 1,
         {100, 0, 100, 2}, 1e-9},
        {"minsert: 3 columns by 2 rows", dxf(insert("B", 0, 0, 1, 1, 0, 3, 2, 10, 20), block("B", line(0, 0, 1, 0))), 6,
         {0, 0, 21, 20}, 1e-9},
        {"nested inserts", dxf(insert("A", 5, 5), block("B", line(0, 0, 1, 0)) + block("A", insert("B", 1, 1))), 1,
         {6, 6, 7, 6}, 1e-9},
        {"a block inserting itself ends at the depth limit", dxf(insert("S", 0, 0)), 0, {0, 0, 0, 0}, 0},
        {"missing block is skipped", dxf(insert("NOPE", 0, 0) + line(0, 0, 1, 1)), 1, {0, 0, 1, 1}, 1e-12},
        {"huge coordinates and radii are dropped before GEOS",
         dxf(line(0, 0, 1e308, 0) + circle(0, 0, 1e300) + circle(1e300, 0, 1) + line(0, 0, 1, 1)), 1, {0, 0, 1, 1}, 1e-12},
        {"closed POLYLINE of VERTEX records", dxf(polyline2d({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)), 1, {0, 0, 10, 10}, 1e-12},
        {"POLYLINEs next to other entities and in a block",
         dxf(line(-1, -1, 0, 0) + polyline2d({{0, 0}, {5, 0}, {5, 5}}, false) + insert("P", 20, 0) + circle(0, 0, 1),
             block("P", polyline2d({{0, 0}, {1, 0}, {1, 1}}, true))),
         4, {-1, -1, 21, 5}, 1e-9},
        {"text and points are ignored", dxf("0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nZdravo\n0\nPOINT\n8\n0\n10\n1\n20\n1\n"), 0,
         {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Polylines out;
        ASSERT_NO_THROW(out = parse_dxf(c.doc)) << c.name;
        EXPECT_EQ(out.size(), c.polylines) << c.name;
        // Cases that expect nothing end here, since their zero boxes are only fillers.
        if (out.empty()) continue;
        const Box b = bbox(out);
        EXPECT_NEAR(b.minx, c.box.minx, c.tol) << c.name;
        EXPECT_NEAR(b.miny, c.box.miny, c.tol) << c.name;
        EXPECT_NEAR(b.maxx, c.box.maxx, c.tol) << c.name;
        EXPECT_NEAR(b.maxy, c.box.maxy, c.tol) << c.name;
    }
    // The self-inserting block with a line of its own stops instead of hanging.
    EXPECT_EQ(parse_dxf(dxf(insert("S", 0, 0), block("S", line(0, 0, 1, 0) + insert("S", 1, 0)))).size(), 16u);
}

TEST(Dxf, CurvesStayWithinTheFlatteningDistance) {
    // A rational quadratic quarter circle of radius 10 (weights 1, sqrt(2)/2, 1).
    const std::string nurbs =
        "0\nSPLINE\n8\n0\n70\n12\n71\n2\n72\n6\n73\n3\n74\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n"
        "10\n10\n20\n0\n30\n0\n41\n1\n10\n10\n20\n10\n30\n0\n41\n0.7071067811865476\n10\n0\n20\n10\n30\n0\n41\n1\n";
    const Polylines n = parse_dxf(dxf(nurbs));
    ASSERT_EQ(n.size(), 1u);
    // This holds only if the weights are used. With equal weights the middle of the curve would be
    // (7.5, 7.5), at radius 10.6 instead of 10.
    EXPECT_LT(max_radius_error(n[0], {0, 0}, 10), 1e-9);
    EXPECT_NEAR(dist(n[0].front(), {10, 0}), 0, 1e-9);
    EXPECT_NEAR(dist(n[0].back(), {0, 10}), 0, 1e-9);
    // chords: the midpoint of every chord lies within 0.02 of the circle
    for (std::size_t i = 0; i + 1 < n[0].size(); ++i) {
        // A chord is farthest from its arc at the midpoint, so one test per chord is enough. The
        // 1e-12 is for rounding.
        const Point m{(n[0][i].x + n[0][i + 1].x) / 2, (n[0][i].y + n[0][i + 1].y) / 2};
        EXPECT_LT(10 - dist(m, {0, 0}), 0.02 + 1e-12);
    }
    // A spline of fit points only passes through them.
    const std::string fit = "0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n0\n73\n0\n74\n3\n11\n0\n21\n0\n31\n0\n11\n5\n21\n5\n31\n0\n11\n10\n21\n0\n31\n0\n";
    const Polylines f = parse_dxf(dxf(fit));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(dist(f[0].front(), {0, 0}), 0, 1e-9);
    EXPECT_NEAR(dist(f[0].back(), {10, 0}), 0, 1e-9);
    // Loose on purpose: a smooth curve through (5, 5) need not have its top exactly there.
    EXPECT_NEAR(bbox(f).maxy, 5, 0.5);
    // Finds the point nearest to the middle fit point. It has to coincide, so flattening must put
    // a vertex there and not merely pass close by with a chord.
    double near5 = 1e9;
    for (const Point& p : f[0]) near5 = std::min(near5, dist(p, {5, 5}));
    EXPECT_LT(near5, 1e-9);
    // Fit points with both end tangents: the interpolating cubic at chord-length parameters,
    // whose control points and knots were worked out independently for the reference.
    const std::string fit_tan = "0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n0\n73\n0\n74\n5\n12\n1\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n"
                                "11\n0\n21\n0\n31\n0\n11\n10\n21\n5\n31\n0\n11\n20\n21\n-3\n31\n0\n11\n30\n21\n0\n31\n0\n11\n33\n21\n10\n31\n0\n";
    // Five fit points and two tangents are seven conditions, hence seven control points. The
    // second lies along the start tangent (1, 1), and the last but one straight below the end for
    // the tangent (0, 1).
    const std::vector<Point> ref_cp{{0, 0},           {2.635231383474, 2.635231383474}, {11.589796478074, 9.185519573015},
                                    {17.949118009066, -6.130594372937}, {31.87789065219, -1.142733338747},
                                    {33, 6.519897830363}, {33, 10}};
    // Seven control points of degree 3 need 7 + 3 + 1 = 11 knots, with the ends repeated four
    // times. The inner knots are shares of the chord length: the first chord is 11.180 of 44.866
    // in total, which gives 0.24919.
    const std::vector<double> ref_kn{0, 0, 0, 0, 0.24918736947199943, 0.5346129828582891, 0.7673064914291445, 1, 1, 1, 1};
    auto ref_at = [&](double u) {  // de Boor, cubic
        // Finds the span with knot[k] <= u < knot[k + 1]. It starts at 3 and stops at 6, so the
        // four control points k - 3 ... k are within the list.
        std::size_t k = 3;
        while (k < ref_cp.size() - 1 && u >= ref_kn[k + 1]) ++k;
        Point d[4];
        for (int j = 0; j < 4; ++j) d[j] = ref_cp[k - 3 + static_cast<std::size_t>(j)];
        // The inner loop counts down because d[j] needs d[j - 1] from the round before; counting
        // up would already have overwritten it. The knots used always enclose the span found
        // above, so the divisor is not zero.
        for (int r = 1; r <= 3; ++r)
            for (int j = 3; j >= r; --j) {
                const double lo = ref_kn[k - 3 + static_cast<std::size_t>(j)], hi = ref_kn[k + 1 + static_cast<std::size_t>(j - r)];
                const double a = (u - lo) / (hi - lo);
                d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y};
            }
        return d[3];
    };
    const Polylines ft = parse_dxf(dxf(fit_tan));
    ASSERT_EQ(ft.size(), 1u);
    // Distance from a point to the nearest place on a polyline, segments included and not just
    // vertices. It is used in both directions below.
    auto to_poly = [](const Point& q, const Polyline& p) {
        double best = 1e9;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y, l2 = dx * dx + dy * dy;
            // t is the foot of the perpendicular as a share of the segment, held to 0 ... 1 so
            // that a point past an end is measured to that end. A segment of zero length takes t =
            // 0 instead of dividing by zero.
            const double t = l2 > 0 ? std::clamp(((q.x - p[i].x) * dx + (q.y - p[i].y) * dy) / l2, 0.0, 1.0) : 0.0;
            best = std::min(best, dist(q, {p[i].x + t * dx, p[i].y + t * dy}));
        }
        return best;
    };
    Polyline ref;
    // The last sample is kept just under 1, inside the half-open range of the last span.
    for (int i = 0; i <= 4000; ++i) ref.push_back(ref_at(std::min(i / 4000.0, 1.0 - 1e-15)));
    double curve_to_chords = 0, points_to_curve = 0;
    // The two distances catch different mistakes: this one finds bits of the curve that the chords
    // cut off, the next one vertices that are not on the curve.
    for (const Point& q : ref) curve_to_chords = std::max(curve_to_chords, to_poly(q, ft[0]));
    for (const Point& q : ft[0]) points_to_curve = std::max(points_to_curve, to_poly(q, ref));
    EXPECT_LT(curve_to_chords, 0.02 + 1e-6);
    // The reference is itself made of 4000 short chords, so a vertex on the true curve can lie
    // slightly off it. That is why this limit is not near rounding error.
    EXPECT_LT(points_to_curve, 1e-3);
    // Circle chords of a radius-20 circle deviate at most 0.02.
    const Polylines c = parse_dxf(dxf(circle(0, 0, 20)));
    for (std::size_t i = 0; i + 1 < c[0].size(); ++i) {
        const Point m{(c[0][i].x + c[0][i + 1].x) / 2, (c[0][i].y + c[0][i + 1].y) / 2};
        EXPECT_LT(20 - dist(m, {0, 0}), 0.02 + 1e-12);
    }
}

TEST(Dxf, HostileFilesEndInErrors) {
    std::string fan = block("L0", line(0, 0, 1, 0));
    for (int i = 1; i <= 8; ++i) {
        std::string body;
        // Ten inserts of the level below at each of eight levels make L8 stand for 100 million
        // lines, from blocks that take only a few kilobytes.
        for (int k = 0; k < 10; ++k) body += insert("L" + std::to_string(i - 1), k, 0);
        fan += block("L" + std::to_string(i), body);
    }
    struct Case {
        const char* name;
        std::string doc;
    };
    // The truncated file stops after the layer of its LINE, before any coordinate. The binary
    // signature ends in a zero byte, so its length of 22 is given, or the string would lose it.
    // The array of an empty block has 10 to the 12th cells but draws nothing, so the cells
    // themselves have to be limited; the last case gives two million real lines.
    const Case cases[] = {
        {"empty", ""},
        {"not DXF", "hello\nworld\n"},
        {"truncated", dxf(line(0, 0, 1, 1)).substr(0, 60)},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)},
        {"huge vertex count", dxf("0\nLWPOLYLINE\n8\n0\n90\n2000000000\n70\n0\n10\n0\n20\n0\n")},
        {"negative knot count", dxf("0\nSPLINE\n8\n0\n71\n3\n72\n-5\n73\n0\n")},
        {"insert fan-out of 100 million", dxf(insert("L8", 0, 0), fan)},
        {"an empty block as a million by a million array", dxf(insert("E", 0, 0, 1, 1, 0, 1000000, 1000000, 1, 1), block("E", ""))},
        {"a line block as 2000 by 1000 cells", dxf(insert("B", 0, 0, 1, 1, 0, 2000, 1000, 1, 1), block("B", line(0, 0, 1, 0)))},
    };
    for (const Case& c : cases) {
        try {
            parse_dxf(c.doc);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ImportError& e) {
            // As with SVG, the reason has to be told in words, whatever stage of reading failed.
            EXPECT_GT(std::string(e.what()).size(), 10u) << c.name;
        }
    }
}

// ---------------------------------------------------------------- load_file and joining

TEST(LoadFile, SelectsClosedContoursAndCountsTheDropped) {
    // The corners miss each other by up to 0.05, as between (10, 0.03) and (10.04, 0), and the
    // second and fourth lines run against the direction of travel. Joining has to bridge the gaps
    // and turn those lines round.
    const std::string square = line(0, 0, 10, 0.03) + line(10, 10, 10.04, 0) + line(10, 10, 0, 10) + line(0, 0, 0.02, 10.01);
    // The first two lines cross at (21, 1) but share no end, so they stay separate: joining looks
    // at ends and not at crossings.
    const std::string crosses = line(20, 0, 22, 2) + line(20, 2, 22, 0) + line(30, 0, 32, 2);
    struct Case {
        const char* name;
        std::string file, text;
        std::size_t polylines, closed;
        int dropped;
    };
    // Open lines are dropped only when something closed is there to keep. With the square, the
    // three strokes are counted as dropped; alone, they are returned and the count is 0. The .DXF
    // name checks that the case of the extension does not matter.
    const Case cases[] = {
        {"circle and closed light-weight polyline", "a.dxf", dxf(circle(0, 0, 20) + lwpoly({{0, 0}, {5, 0}, {0, 5}}, true)), 2, 2, 0},
        {"square of four loose lines with gaps, some reversed", "b.DXF", dxf(square), 1, 1, 0},
        {"closed contours and crosses", "c.dxf", dxf(square + crosses), 1, 1, 3},
        {"open strokes only", "d.dxf", dxf(crosses), 3, 0, 0},
        {"svg path closed without Z", "e.svg", svg(R"(<path d="M0 0 L10 0 L10 10 L0 0"/>)"), 1, 1, 0},
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop, so each case's file is gone before the next begins.
        TempFile f(c.file, c.text);
        const Drawing d = load_drawing(f.path.string());
        const Polylines& out = d.contours;
        EXPECT_EQ(out.size(), c.polylines) << c.name;
        EXPECT_EQ(closed_count(out), c.closed) << c.name;
        EXPECT_EQ(d.dropped, c.dropped) << c.name;
    }
    TempFile sq("sq.dxf", dxf(square));
    const Polylines out = load_file(sq.path.string());
    ASSERT_EQ(out.size(), 1u);
    // Four corners and the first one again: both ends of a bridged gap become a single point and
    // leave no tiny edge behind.
    EXPECT_EQ(out[0].size(), 5u);
    EXPECT_EQ(out[0].front(), out[0].back());  // exactly, not within the tolerance
}

TEST(LoadFile, FailuresCarryTheirMessage) {
    // Two crossing lines next to a closed triangle, so the count of 2 comes from lines given up in
    // favour of a contour.
    TempFile crosses("x.dxf", dxf(line(0, 0, 1, 1) + line(0, 1, 1, 0) + lwpoly({{0, 0}, {5, 0}, {0, 5}}, true)));
    EXPECT_EQ(load_drawing(crosses.path.string()).dropped, 2);
    try {
        // No such file is created, yet the message is about the type: the extension is judged
        // before the file is looked for.
        load_file("drawing.pdf");
        ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
        EXPECT_STREQ(e.what(), "Podrzani se samo SVG i DXF fajlovi.");
    }
    EXPECT_THROW(load_file("/nonexistent/folder/x.svg"), ImportError);
    EXPECT_THROW(load_file("/nonexistent/folder/x.dxf"), ImportError);
    // Only regular files are opened: a FIFO would block the open call, a folder is not a file.
    const auto dir = std::filesystem::temp_directory_path() / ("kolvena_test_" + std::to_string(::getpid()) + "_dir.svg");
    std::filesystem::create_directory(dir);
    const auto fifo = std::filesystem::temp_directory_path() / ("kolvena_test_" + std::to_string(::getpid()) + "_fifo.dxf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path, message;
    };
    // Images renamed as drawings: told what they are, not what the XML or DXF reader stumbled on.
    const TempFile png_svg("logo.svg", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const TempFile jpeg_dxf("foto.dxf", "\xff\xd8\xff\xe0");
    const Case cases[] = {
        {"folder", dir.string(), "Ova e papka, a ne fajl."},
        {"PNG named .svg", png_svg.path.string(),
         "Ova e PNG slika, a ne SVG ili DXF crtez. Preimenuvaj ja so nastavka .png i otvori ja kako slika."},
        {"JPEG named .dxf", jpeg_dxf.path.string(),
         "Ova e JPEG slika, a ne SVG ili DXF crtez. Preimenuvaj ja so nastavka .jpg i otvori ja kako slika."},
        {"FIFO", fifo.string(), "Ova ne e obicen fajl (na primer cevka ili ured), pa ne moze da se procita kako crtez."},
    };
    // The full text is compared here because each message tells the user what to do next, such as
    // which extension to rename to.
    for (const Case& c : cases) {
        try {
            load_file(c.path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
    std::filesystem::remove(dir);
    std::filesystem::remove(fifo);
}

TEST(Join, TheIndexPicksTheSamePartnersAsTheScan) {
    // Random short segments on a coarse lattice, so that many ends touch several others at
    // once and the order of the partners matters.
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        // 7 x 7 lattice points with up to 60 segments give as many as 120 ends, so crowded points
        // are common in the larger rounds. The jitter makes the distances differ while ends on the
        // same lattice point stay close.
        std::uniform_int_distribution<int> cell(0, 6), count(1, 60);
        std::uniform_real_distribution<double> jitter(-0.02, 0.02);
        Polylines in;
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            Polyline p;
            // Each third line has a middle point, so joining also has to carry and reverse more
            // than bare segments.
            const int pts = 2 + (i % 3 == 0);
            for (int k = 0; k < pts; ++k) p.push_back({cell(rng) + jitter(rng), cell(rng) + jitter(rng)});
            in.push_back(p);
        }
        // The slow scan is the reference. The lines must match exactly, in order and direction, so
        // an index that finds an equally near but different partner fails.
        EXPECT_EQ(join_polylines(in), _join_polylines_scan(in)) << "round " << round;
    }
}

TEST(Join, ClosingRules) {
    struct Case {
        const char* name;
        Polylines in;
        std::size_t polylines, closed;
        double tol = JOIN_TOL;
    };
    // A ring needs at least four points: the chain becomes (0, 0), (1, 0), (0, 0.01) and stays
    // open although its ends touch. Three equal points shrink to one, which is no line and
    // disappears. The last case uses fractions that binary holds exactly: a gap of 0.25 equals the
    // tolerance and joins, while 0.2578125 does not, which leaves two lines.
    const Case cases[] = {
        {"four points whose ends touch close on input", {{{0, 0}, {1, 0}, {1, 1}, {0, 0.01}}}, 1, 1},
        {"two points never close", {{{0, 0}, {0.01, 0}}}, 1, 0},
        {"a chain of three points does not close", {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0.01}}}, 1, 0},
        {"repeats removed first", {{{0, 0}, {0, 0}, {0, 0}}}, 0, 0},
        {"ends tol apart touch, farther ones do not", {{{0, 0}, {1, 0}}, {{1.25, 0}, {2, 0}}, {{2.2578125, 0}, {3, 0}}}, 2, 0, 0.25},
    };
    for (const Case& c : cases) {
        const Polylines out = join_polylines(c.in, c.tol);
        EXPECT_EQ(out.size(), c.polylines) << c.name;
        EXPECT_EQ(closed_count(out), c.closed) << c.name;
    }
}

TEST(Simplify, KeepsEndsAndCanOpenARing) {
    // The bumps are 0.001 high, inside the default tolerance, so only the two ends remain.
    const Polyline straight{{0, 0}, {1, 0.001}, {2, 0}, {3, 0.001}, {4, 0}};
    EXPECT_EQ(simplify({straight})[0], (Polyline{{0, 0}, {4, 0}}));
    const Polyline two{{0, 0}, {1, 1}};
    EXPECT_EQ(simplify({two})[0], two);
    // A thin triangle whose apex lies within the tolerance collapses to 3 points: open.
    const Polyline sliver{{0, 0}, {5, 0.005}, {10, 0}, {5, -0.005}, {0, 0}};
    const Polyline s = simplify({sliver})[0];
    // The far tip at (10, 0) stays between the two equal ends. Equal ends alone do not make a
    // ring, so callers that need closed contours have to check again after simplifying.
    EXPECT_EQ(s.size(), 3u);
    EXPECT_FALSE(is_closed(s));
}

TEST(Simplify, LongLinesOfEqualTeethAreSimplifiedInRuns) {
    // A zigzag of equal teeth: every split of Douglas-Peucker peels off one point, so one pass
    // over 200,000 points would take minutes and recurse 200,000 deep. Runs bound both.
    Polyline saw;
    for (int i = 0; i <= 200000; ++i) saw.push_back({i * 0.5, i % 2 ? 1.0 : 0.0});
    const Polyline s = simplify({saw})[0];
    // Also shows that cutting into runs loses and doubles no point where two runs meet.
    EXPECT_EQ(s, saw) << "every tooth stands out of the tolerance: all points stay";
    // Within the tolerance the same line collapses to its runs' ends, still in order.
    Polyline flat = saw;
    for (Point& q : flat) q.y *= 0.001;
    const Polyline f = simplify({flat})[0];
    EXPECT_EQ(f.front(), flat.front());
    EXPECT_EQ(f.back(), flat.back());
    // 200,001 points brought down to at most 202 means runs of about a thousand points or more;
    // much shorter runs would leave more ends behind.
    EXPECT_LE(f.size(), 202u);
    // Strictly rising x rules out repeated points at the joints as well as runs put together in
    // the wrong order.
    for (std::size_t i = 1; i < f.size(); ++i) EXPECT_LT(f[i - 1].x, f[i].x);
}

namespace {

// Makes a decimal-comma locale usable: an installed one, else one compiled with localedef
// into a private folder (LOCPATH), so the check runs on machines without generated locales.
const char* use_comma_locale(const std::filesystem::path& dir) {
    const char* names[] = {"de_DE.UTF-8", "mk_MK.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"};
    // The first round tries the installed locales. If none works, one is compiled and the second
    // round tries the names again, now with LOCPATH pointing at it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A name that loads is not enough: strtod must stop at the dot and read "1.5" as 1, which
        // proves the decimal comma is in force. On success the locale is left set, so the caller
        // has to restore it.
        for (const char* n : names)
            if (std::setlocale(LC_ALL, n) && std::strtod("1.5", nullptr) == 1.0) return n;
        if (attempt == 0) {
            std::filesystem::create_directories(dir);
            const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            // Without localedef or its source data there is nothing left to try, and the null
            // return lets the test skip rather than fail.
            if (std::system(cmd.c_str()) != 0) return nullptr;
            setenv("LOCPATH", dir.c_str(), 1);
        }
    }
    return nullptr;
}

}  // namespace

TEST(Dxf, NumbersReadTheSameInAnyLocale) {
    // Qt sets the C locale from the environment; in one with a decimal comma, strtod would
    // read "1.5" as 1.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const auto dir = std::filesystem::temp_directory_path() / ("kolvena-locale-" + std::to_string(getpid()));
    const char* used = use_comma_locale(dir);
    Polylines out;
    // The text is built while the comma locale is set, but string streams follow the C++ locale
    // and not setlocale, so it still has decimal points.
    if (used) out = parse_dxf(dxf(line(1.5, 2.25, 3.75, 4.5)));
    // Everything is put back before the first skip or assertion, because both leave the test at
    // once and later tests would otherwise run with the comma. The error code keeps remove_all
    // from throwing on a folder that cannot be removed.
    std::setlocale(LC_ALL, old.c_str());
    unsetenv("LOCPATH");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!used) GTEST_SKIP() << "no decimal-comma locale available (package locales not installed)";
    ASSERT_EQ(out.size(), 1u);
    // These values are exact in binary, so plain equality works, and a dropped fraction shows at
    // once as 1 instead of 1.5.
    EXPECT_EQ(out[0], (Polyline{{1.5, 2.25}, {3.75, 4.5}})) << used;
}

TEST(DxfWriter, WrittenDrawingReadsBackAsItsClosedContours) {
    const std::string path = ::testing::TempDir() + "/kolvena-written.dxf";
    // One circle of radius 20 about the origin and one triangle that repeats its first point; both
    // must come back closed.
    write_dxf(path, {{{0, 0}, 20}}, {{{0, 0}, {50, 0}, {50, 50}, {0, 0}}});
    const Polylines got = load_file(path);
    ASSERT_EQ(got.size(), 2u);
    for (const Polyline& p : got) EXPECT_TRUE(is_closed(p));
    const Box b = bbox(got);
    // The lower limits come from the circle, which returns as chords and may fall 0.02 short. The
    // upper ones come from the triangle's corner at (50, 50), which should return unchanged.
    EXPECT_NEAR(b.minx, -20, 0.02);
    EXPECT_NEAR(b.miny, -20, 0.02);
    EXPECT_NEAR(b.maxx, 50, 1e-9);
    EXPECT_NEAR(b.maxy, 50, 1e-9);
    std::remove(path.c_str());
    // A file that cannot be created is reported with the same exception type as a failed import.
    EXPECT_THROW(write_dxf("/nonexistent-folder/x.dxf", {}, {}), ImportError);
}
