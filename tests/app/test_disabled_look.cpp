// Disabled controls must look disabled: the coloured job buttons dim with the rest.
#include "window_fixture.h"

#include <QPushButton>

namespace kv::test {
namespace {

// Mean lightness of a widget as painted.
int lightness(QWidget* wd) {
    const QImage img = wd->grab().toImage();
    long long sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += QColor(img.pixel(x, y)).lightness();
    return static_cast<int>(sum / std::max(1, img.width() * img.height()));
}

TEST_F(WindowTest, ColouredJobButtonsDimWhenDisabled) {
    for (QPushButton* b : {w->job_panel()->b_start, w->job_panel()->b_stop}) {
        b->setEnabled(true);
        const int on = lightness(b);
        b->setEnabled(false);
        const int off = lightness(b);
        EXPECT_LT(off + 10, on) << b->text().toStdString() << ": enabled " << on << ", disabled " << off;
    }
}

}  // namespace
}  // namespace kv::test
