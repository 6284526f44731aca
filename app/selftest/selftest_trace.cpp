// The self-test's image step: a painted ring through the reader, the mask and the tracer.
#include "selftest_steps.h"

#include "image_trace.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace kv {

Polylines selftest_trace_ring(const QDir& dir, const char* ext) {
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);  // the default pen (a thin black line) stays
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(20, 20, 160, 160));
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(70, 70, 60, 60));
    }
    const QString path = dir.filePath(QString("slika.") + ext);
    if (!img.save(path)) throw std::runtime_error(("ne mozam da ja zapisam " + path).toStdString());
    return trace(make_mask(load_image(path.toStdString()).second));
}

}  // namespace kv
