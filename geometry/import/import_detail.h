// Shared by the SVG and DXF readers: reading a file into memory with a size limit, and the
// sink that keeps broken coordinates away from GEOS and bounds the work one file may cause.
#pragma once

#include "import.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::import_detail {

// Larger files are refused before any parsing (bytes).
inline constexpr std::size_t MAX_FILE_BYTES = 512u * 1024u * 1024u;

// The whole file, with room for one more character; ImportError when it is not a regular
// file, cannot be opened, is too large or is an image (whose bytes no drawing reader takes).
std::string read_file(const std::string& path);
// The image format whose signature a file's opening bytes carry (a PNG named .svg, say):
// its name and usual extension, or two null pointers for anything else.
struct ImageKind {
    const char* name = nullptr;
    const char* ext = nullptr;
};
ImageKind image_kind(std::string_view head);

// Collects emitted polylines. A polyline with a non-finite point, or one beyond MAX_COORD,
// is dropped whole; a polyline of fewer than 2 points is not emitted; more than MAX_POINTS
// points in total (in this sink, or in all the runs sharing its budget) end the read with an
// ImportError.
// What the runs of one file read on several threads have produced together, each run adding
// its own: so that the runs stop near the budgets of a single read instead of each spending
// them in full. The counts may trail what the runs hold, never lead it.
struct SharedBudget {
    std::atomic<std::size_t> points{0};
    std::atomic<std::size_t> elements{0};
    std::size_t element_limit = 0;  // elements all the runs together may count
};

class Sink {
public:
    Sink() = default;
    // A sink for one run of a read: the budget's points count too.
    explicit Sink(SharedBudget* shared) : shared_(shared) {}
    void emit(Polyline p);
    // Called before producing n more points, so huge curves fail before they allocate.
    void reserve_points(std::size_t n);
    Polylines take() { return std::move(out_); }
    std::size_t points() const { return points_; }

private:
    Polylines out_;
    std::size_t points_ = 0;
    SharedBudget* shared_ = nullptr;
};

bool sane(const Point& p);

}  // namespace kv::import_detail
