// Bitmap images to closed contours: reading (with a size guard), the shape mask, and the tracing
// of the mask's pixel edges into smoothed, simplified polygons in pixel units (y up).
#pragma once

#include "geometry.h"
#include "geos_wrap.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// An image could not be read; what() is the user-facing message.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* IMAGE_UNREADABLE = "Slikata ne moze da se procita.";

// Image file extensions, in the order the file filters list them.
inline constexpr std::array<const char*, 8> IMAGE_EXT = {".png", ".jpg", ".jpeg", ".bmp",
                                                         ".gif", ".tif", ".tiff", ".webp"};
// The largest image side that is traced (pixels); larger images are scaled down first.
inline constexpr int MAX_PX = 1000;
// Images with more pixels than this are refused before decoding (8000 x 8000, 256 MB as RGBA),
// so that a small file declaring a huge bitmap never takes gigabytes.
inline constexpr long long MAX_SOURCE_PIXELS = 64'000'000;

// What counts as the shape: key and the name shown in the dialog, in dialog order.
struct TraceSource {
    const char* key;
    const char* name;
};
inline constexpr std::array<TraceSource, 4> SOURCES = {{{"auto", "Avtomatski"},
                                                        {"dark", "Temnite delovi"},
                                                        {"light", "Svetlite delovi"},
                                                        {"alpha", "Neprovidnite delovi (PNG)"}}};

// Red, green, blue, alpha (0-255, not premultiplied) of every pixel, row 0 at the top.
struct PixelArray {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;  // h * w * 4
};

// true where the pixel belongs to the shape, row 0 at the top.
struct Mask {
    int w = 0, h = 0;
    std::vector<std::uint8_t> v;  // h * w, 0 or 1
    bool at(int r, int c) const { return v[static_cast<std::size_t>(r) * w + c] != 0; }
};

// The path ends, in any case, with one of IMAGE_EXT.
bool is_image(const std::string& path);
// The image scaled to fit MAX_PX (smooth), as RGBA8888, and its pixels. Throws ImageError.
std::pair<QImage, PixelArray> load_image(const std::string& path);
// The pixels of an image already in memory, as load_image gives them (no scaling).
PixelArray pixel_array(const QImage& img);
// source: "auto", "dark", "light" or "alpha" (anything else counts as "dark").
Mask make_mask(const PixelArray& arr, const std::string& source = "auto", int threshold = 128, bool invert = false);
// Closed rings in pixel units (x right, y up, origin at the image's lower-left corner): outer
// rings and holes alike, speck = smallest area kept in percent of the image area.
Polylines trace(const Mask& mask, int smooth = 2, double speck = 0.1);

// The dialog's settings, with their defaults, shared by the dialog and the command line.
struct TraceSettings {
    std::string source = "auto";
    int threshold = 128;   // 1 ... 254
    bool invert = false;
    int smooth = 2;        // 0 ... 4 passes
    double speck = 0.1;    // % of the image area, 0 ... 20
    double width = 200.0;  // mm, 1 ... 10000
};
// Traced rings moved to start at (0, 0) and scaled by one factor to the given width (mm).
Polylines scale_to_width(const Polylines& px, double width);
// load_image, make_mask, trace and scale_to_width with the given settings. Throws ImageError.
Polylines trace_file(const std::string& path, const TraceSettings& s = {});

// ---- the tracer's parts, open for the tests and the benchmark ----

// One polygon of the mask's union of pixels: rings closed, pixel units, with the points the
// union of the run rectangles gives: every corner and every row boundary along a vertical side.
struct PixelPolygon {
    Polyline shell;
    Polylines holes;
    double area = 0.0;  // pixels, holes excluded
};
// The polygons the unary union of the mask's run rectangles gives (pixels that touch only at
// a corner stay apart unless joined otherwise; a hole may touch its shell at a corner), found by
// following the pixel edges.
std::vector<PixelPolygon> _pixel_polygons(const Mask& mask);
// The literal unary union of the run rectangles, kept to check _pixel_polygons (slow).
geos::Geom _union_of_runs(const Mask& mask);
// passes of Chaikin corner cutting on a ring given without its closing point.
Polyline _chaikin(const Polyline& ring, int passes);

// Time spent in each step of one trace (ms), for the benchmark.
struct TraceTimes {
    double polygons = 0, smooth = 0, simplify = 0;
};
// The rings before their simplification: each polygon of the union whose area reaches the
// speck limit, its shell and then its kept holes, smoothed, closed, points on straight stretches
// left out.
Polylines _smoothed_rings(const Mask& mask, int smooth, double speck, TraceTimes* times = nullptr);
Polylines _trace(const Mask& mask, int smooth, double speck, TraceTimes* times);

}  // namespace kv
