/*
 * Turns circles and polylines into a DXF drawing by driving one dxflib writer from top to bottom.
 * Nothing is buffered or revisited, so the calls must keep the order of the format: header,
 * tables, blocks, entities, objects, end mark. Layer and linetype names declared in the tables are
 * the ones the entities refer to later.
 */
#include "dxf_writer.h"

#include "import.h"

#include <dxflib/dl_dxf.h>

#include <memory>

namespace kv {

void write_dxf(const std::string& path, const std::vector<DxfCircle>& circles, const Polylines& closed_polylines) {
    DL_Dxf dxf;
    std::unique_ptr<DL_WriterA> dw(dxf.out(path.c_str(), DL_Codes::AC1015));
    // out() gives null when the file can't be opened, so this check must come before the first
    // dereference.
    if (!dw) throw ImportError("Ne mozam da go zapisam fajlot: " + path);
    // The tables the version requires, so other programs open the drawing too.
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    dw->sectionTables();
    dxf.writeVPort(*dw);
    dw->tableLinetypes(1);
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dw->tableEnd();
    dw->tableLayers(1);
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", 7, 0x00ffffff, 0, "CONTINUOUS"));
    dw->tableEnd();
    dw->tableStyle(1);
    DL_StyleData style("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", "");
    style.bold = false;
    style.italic = false;
    dxf.writeStyle(*dw, style);
    dw->tableEnd();
    dxf.writeView(*dw);
    dxf.writeUcs(*dw);
    dw->tableAppid(1);
    dxf.writeAppid(*dw, "ACAD");
    dw->tableEnd();
    dxf.writeDimStyle(*dw, 1, 1, 1, 1, 1);
    dxf.writeBlockRecord(*dw);
    // writeBlockRecord leaves its table open, unlike writeDimStyle, which ends its own.
    dw->tableEnd();
    dw->sectionEnd();
    dw->sectionBlocks();
    dxf.writeBlock(*dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Model_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space");
    dw->sectionEnd();

    dw->sectionEntities();
    const DL_Attributes attr("0", 256, -1, "BYLAYER", 1.0);
    for (const DxfCircle& c : circles) dxf.writeCircle(*dw, DL_CircleData(c.centre.x, c.centre.y, 0.0, c.radius), attr);
    for (const Polyline& p : closed_polylines) {
        // A ring repeats its first point; the closed flag stands for that last segment.
        std::size_t n = p.size();
        // A square given as 5 points is written as 4 vertices. The size test keeps front() and
        // back() off an empty polyline and stops a single point from matching itself.
        if (n >= 2 && dist(p.front(), p.back()) < POINT_EPS) --n;
        dxf.writePolyline(*dw, DL_PolylineData(static_cast<int>(n), 0, 0, 1), attr);
        // The vertex count is already written, so exactly n must follow; zero bulge makes each
        // segment straight.
        for (std::size_t i = 0; i < n; ++i) dxf.writeVertex(*dw, DL_VertexData(p[i].x, p[i].y, 0.0, 0.0));
        dxf.writePolylineEnd(*dw);
    }
    dw->sectionEnd();
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
}

}  // namespace kv
