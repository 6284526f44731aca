// Reads a DXF file's entities and blocks through dxflib, after a check of its group structure.
#include "dxf_drawing.h"
#include "import.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <locale>
#include <memory>
#include <sstream>

namespace kv::dxf_detail {
namespace {

// More entities than this in one file are refused (a file of millions is not a drawing).
constexpr std::size_t MAX_ENTITIES = 1'000'000;
// Collects entities as dxflib reports them; nothing is drawn until the file is read.
class Collector : public DL_CreationAdapter, public DxfDrawing {
public:

    void setVariableInt(const std::string& key, int value, int) override {
        if (key == "$INSUNITS") insunits = value;
    }
    void addBlock(const DL_BlockData& d) override {
        finish();
        block_ = &blocks[d.name];
        block_->bx = d.bpx;
        block_->by = d.bpy;
        block_->entities.clear();
    }
    void endBlock() override {
        finish();
        block_ = nullptr;
    }
    // dxflib reports the end of a section after every entity, even between a POLYLINE and
    // its VERTEX records, so a pending entity ends only with the next entity, a block's
    // boundary, a SEQEND or the end of the file.
    void endSequence() override { finish(); }

    void addLine(const DL_LineData& d) override {
        Entity e = start(Entity::Line);
        e.x1 = d.x1;
        e.y1 = d.y1;
        e.x2 = d.x2;
        e.y2 = d.y2;
        push(std::move(e));
    }
    void addArc(const DL_ArcData& d) override {
        Entity e = start(Entity::Arc);
        e.x1 = d.cx;
        e.y1 = d.cy;
        e.r = d.radius;
        e.a1 = d.angle1;
        e.a2 = d.angle2;
        push(std::move(e));
    }
    void addCircle(const DL_CircleData& d) override {
        Entity e = start(Entity::Circle);
        e.x1 = d.cx;
        e.y1 = d.cy;
        e.r = d.radius;
        push(std::move(e));
    }
    void addEllipse(const DL_EllipseData& d) override {
        Entity e = start(Entity::Ellipse);
        e.x1 = d.cx;
        e.y1 = d.cy;
        e.mx = d.mx;
        e.my = d.my;
        e.mz = d.mz;
        e.ratio = d.ratio;
        e.a1 = d.angle1;
        e.a2 = d.angle2;
        push(std::move(e));
    }
    void addPolyline(const DL_PolylineData& d) override {
        Entity e = start(Entity::Poly);
        e.closed = d.flags & 1;
        e.wcs = d.flags & 8;
        mesh_ = d.flags & (16 | 64);  // meshes are surfaces, not outlines
        pending_ = std::make_unique<Entity>(std::move(e));
    }
    void addVertex(const DL_VertexData& d) override {
        if (pending_ && pending_->kind == Entity::Poly) pending_->vertices.push_back({d.x, d.y, d.bulge});
    }
    void addSpline(const DL_SplineData& d) override {
        Entity e = start(Entity::Spline);
        e.degree = d.degree;
        e.closed = d.flags & 1;
        e.tan0 = {d.tangentStartX, d.tangentStartY};
        e.tan1 = {d.tangentEndX, d.tangentEndY};
        mesh_ = false;
        pending_ = std::make_unique<Entity>(std::move(e));
    }
    void addControlPoint(const DL_ControlPointData& d) override {
        if (pending_ && pending_->kind == Entity::Spline) pending_->control.push_back({d.x, d.y, d.w});
    }
    void addKnot(const DL_KnotData& d) override {
        if (pending_ && pending_->kind == Entity::Spline) pending_->knots.push_back(d.k);
    }
    void addFitPoint(const DL_FitPointData& d) override {
        if (pending_ && pending_->kind == Entity::Spline) pending_->fit.push_back({d.x, d.y});
    }
    void addInsert(const DL_InsertData& d) override {
        Entity e = start(Entity::Insert);
        e.name = d.name;
        e.x1 = d.ipx;
        e.y1 = d.ipy;
        e.sx = d.sx;
        e.sy = d.sy;
        e.angle = d.angle;
        e.cols = std::max(1, d.cols);
        e.rows = std::max(1, d.rows);
        e.col_sp = d.colSp;
        e.row_sp = d.rowSp;
        push(std::move(e));
    }
    // Every other entity ends a pending polyline or spline and is otherwise ignored.
    void addPoint(const DL_PointData&) override { finish(); }
    void addText(const DL_TextData&) override { finish(); }
    void addMText(const DL_MTextData&) override { finish(); }
    void addHatch(const DL_HatchData&) override { finish(); }
    void addSolid(const DL_SolidData&) override { finish(); }
    void addTrace(const DL_TraceData&) override { finish(); }
    void add3dFace(const DL_3dFaceData&) override { finish(); }
    void addXLine(const DL_XLineData&) override { finish(); }
    void addRay(const DL_RayData&) override { finish(); }
    void addLeader(const DL_LeaderData&) override { finish(); }
    void addImage(const DL_ImageData&) override { finish(); }
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { finish(); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { finish(); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { finish(); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { finish(); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { finish(); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { finish(); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { finish(); }

    void finish() {
        if (pending_ && !mesh_) add(std::move(*pending_));
        pending_.reset();
        mesh_ = false;
    }

private:
    Entity start(Entity::Kind k) {
        finish();
        Entity e;
        e.kind = k;
        const double* dir = getExtrusion()->getDirection();
        e.ext = {dir[0], dir[1], dir[2]};
        e.paper = !block_ && getAttributes().isInPaperSpace();  // a pending entity ends under the next one's attributes
        return e;
    }
    void push(Entity e) { add(std::move(e)); }
    void add(Entity e) {
        if (!block_ && e.paper) return;
        if (++count_ > MAX_ENTITIES)
            throw ImportError("Crtezot ima premnogu elementi (poveke od " + std::to_string(MAX_ENTITIES) + ").");
        (block_ ? block_->entities : model).push_back(std::move(e));
    }

    Block* block_ = nullptr;
    std::unique_ptr<Entity> pending_;
    bool mesh_ = false;
    std::size_t count_ = 0;
};

// Numbers in a DXF file always use '.', whatever locale the program runs in (Qt sets the
// C locale from the environment): this thread reads them in the "C" locale meanwhile.
#ifdef _WIN32
class CLocale {
public:
    CLocale() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        if (const char* cur = std::setlocale(LC_NUMERIC, nullptr)) old_ = cur;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CLocale() {
        std::setlocale(LC_NUMERIC, old_.c_str());
        _configthreadlocale(mode_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    int mode_;
    std::string old_ = "C";
};
#else
class CLocale {
public:
    CLocale() : c_(newlocale(LC_ALL_MASK, "C", nullptr)), old_(c_ ? uselocale(c_) : nullptr) {}
    ~CLocale() {
        if (c_) {
            uselocale(old_);
            freelocale(c_);
        }
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;

private:
    locale_t c_;
    locale_t old_;
};
#endif

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Checks the group structure before dxflib sees it: every group code a number, the file
// ending in "0 / EOF" (a truncated file does not), and no element count larger than the
// file could hold (dxflib sizes arrays by them).
void validate(const std::string& text) {
    if (text.compare(0, 18, "AutoCAD Binary DXF") == 0) throw ImportError("Binarni DXF fajlovi ne se podrzani.");
    std::istringstream in(text);
    std::string code_line, value;
    std::size_t pairs = 0;
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    bool sections = false, eof = false;
    std::string entity;
    while (std::getline(in, code_line)) {
        const std::string code_s = trim(code_line);
        if (code_s.empty() && in.peek() == EOF) break;
        char* end = nullptr;
        const long code = std::strtol(code_s.c_str(), &end, 10);
        if (code_s.empty() || *end != '\0' || code < 0 || code > 1071)
            throw ImportError("Neispraven DXF fajl: ocekuvan e grupen kod na red " + std::to_string(2 * pairs + 1) + ".");
        if (!std::getline(in, value)) break;
        ++pairs;
        value = trim(value);
        if (eof) continue;
        if (code == 0) {
            entity = value;
            if (value == "SECTION") sections = true;
            if (value == "EOF") eof = true;
        } else if ((entity == "LWPOLYLINE" && code == 90) || (entity == "SPLINE" && code >= 72 && code <= 74) ||
                   (entity == "HATCH" && (code == 91 || code == 93 || code == 98)) ||
                   (entity == "LEADER" && code == 76)) {
            const long n = std::strtol(value.c_str(), nullptr, 10);
            if (n < 0 || static_cast<std::size_t>(n) > lines)
                throw ImportError("Neispraven DXF fajl: nevozmozen broj na elementi na red " + std::to_string(2 * pairs) + ".");
        }
    }
    if (!sections) throw ImportError("Fajlot ne e DXF crtez.");
    if (!eof) throw ImportError("DXF fajlot e nekompleten (nedostasuva krajot EOF).");
}

}  // namespace

DxfDrawing read_dxf_drawing(const std::string& text) {
    validate(text);
    CLocale c_numbers;
    Collector c;
    try {
        DL_Dxf dxf;
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        if (!dxf.in(in, &c)) throw ImportError("DXF fajlot ne moze da se procita.");
        c.finish();
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ImportError(std::string("Neispraven DXF fajl (") + e.what() + ").");
    }
    return std::move(static_cast<DxfDrawing&>(c));
}

}  // namespace kv::dxf_detail
