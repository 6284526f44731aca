// Writes bench/data/letters.txt: real outlines of capital letters for the planner benchmark,
// made the way the text tool makes them (Qt painter path of DejaVu Sans, 100 mm cap height,
// flattened, simplified by 0.01 mm). Run once; the benchmark reads the stored file.
//   make_sign_fixture OUT.txt
#include "geos_wrap.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTransform>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sign_fixture OUT.txt\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // a decimal point whatever the user locale
    QFont font("DejaVu Sans");
    font.setPixelSize(200);
    const QFontMetricsF fm(font);
    const double k = 100.0 / fm.capHeight();  // mm per font pixel
    std::ofstream out(argv[1]);
    out << "# DejaVu Sans capitals, cap height 100 mm, mm with Y up.\n"
           "# letter CHAR advance_mm, then one line per ring: x y x y ... (first point repeated last)\n";
    for (char ch = 'A'; ch <= 'Z'; ++ch) {
        QPainterPath path;
        path.addText(0, 0, font, QString(QChar(ch)));
        path.setFillRule(Qt::WindingFill);
        path = path.simplified();
        const auto polys = path.toSubpathPolygons(QTransform::fromScale(10 * k, -10 * k));
        char head[64];
        std::snprintf(head, sizeof head, "letter %c %.3f\n", ch, fm.horizontalAdvance(QChar(ch)) * k);
        out << head;
        for (const QPolygonF& poly : polys) {
            kv::Polyline ring;
            for (const QPointF& q : poly) {
                const kv::Point p{q.x() / 10.0, q.y() / 10.0};
                if (ring.empty() || kv::dist(ring.back(), p) > kv::POINT_EPS) ring.push_back(p);
            }
            if (ring.size() < 3) continue;
            if (kv::dist(ring.front(), ring.back()) > kv::POINT_EPS) ring.push_back(ring.front());
            kv::geos::Geom s = kv::geos::simplify(kv::geos::line_string(ring).get(), kv::SIMPLIFY_TOL);
            const kv::Polyline simple = kv::geos::coords(s.get());
            if (simple.size() >= 4) ring = simple;
            std::string line;
            for (const kv::Point& p : ring) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%s%.3f %.3f", line.empty() ? "" : " ", p.x, p.y);
                line += buf;
            }
            out << line << "\n";
        }
    }
    return out ? 0 : 1;
}
