// The image trace dialog as a user drives it, and images and shapes added through the window.
#include "window_fixture.h"

#include "image_trace_dialog.h"
#include "qt_compat.h"
#include "shape_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace kv::test {
namespace {

// Settings in which the trace dialog keeps its last values. The fixtures remove them before each
// test, so a value stored by an earlier test cannot pass for a default.
const char* const KEYS[] = {"img_src", "img_thr", "img_smooth", "img_speck", "img_width"};

// Runs f on the next modal dialog of type D once it is shown.
template <class D>
void when_modal(std::function<void(D*)> f) {
    // Call this before the code that opens the dialog: that code blocks in the dialog's own event
    // loop, and the timer fires inside it. The timer has no parent and frees itself once the
    // dialog is found.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, f] {
        // The cast gives null when no modal widget is up or it is of another type, and the timer
        // then simply tries again 10 ms later.
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // Stopped before f runs, since f may itself run an event loop in which the timer would
            // fire again. It is deleted later because this code is running from its own signal.
            t->stop();
            t->deleteLater();
            f(d);
        }
    });
    t->start();
}

class TraceFiles {
public:
    QTemporaryDir dir;
    // w x h white picture with a black box of bw x bh pixels at (x, y) and a white hole in it.
    QString picture(const char* name, int w, int h, QRect box, QColor ink = Qt::black, bool hole = false) const {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.fillRect(box, ink);
        // The hole is inset by a quarter of the box on each side. A 400 x 200 box at (50, 50) gets
        // a 200 x 100 hole at (150, 100).
        if (hole) p.fillRect(box.adjusted(box.width() / 4, box.height() / 4, -box.width() / 4, -box.height() / 4), Qt::white);
        // The painter has to be finished before the image is saved.
        p.end();
        const QString path = dir.filePath(name);
        img.save(path);
        return path;
    }
    QString transparent(const char* name) const {
        QImage img(300, 200, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        // The square is opaque white, so against a white ground only its alpha tells it apart.
        p.fillRect(QRect(100, 50, 100, 100), Qt::white);
        p.end();
        const QString path = dir.filePath(name);
        img.save(path);
        return path;
    }
};

class TraceDialogTest : public ::testing::Test, public TraceFiles {
protected:
    void SetUp() override {
        QSettings s;
        for (const char* k : KEYS) s.remove(k);
    }
};

TEST_F(TraceDialogTest, DefaultsTraceAtOnceAndScaleToTheWidth) {
    // The dialog is neither shown nor given time to run a timer, so the contours checked below
    // must come from the constructor itself.
    ImageTraceDialog d(nullptr, picture("box.png", 500, 300, QRect(50, 50, 400, 200), Qt::black, true));
    EXPECT_EQ(d.windowTitle(), "Kontura od slika: box.png");
    EXPECT_EQ(d.cb_src->currentData().toString(), "auto");
    EXPECT_EQ(d.sl_thr->value(), 128);
    EXPECT_EQ(d.lbl_thr->text(), "128");
    EXPECT_FALSE(d.cb_inv->isChecked());
    EXPECT_EQ(d.sp_smooth->value(), 2);
    EXPECT_DOUBLE_EQ(d.sp_speck->value(), 0.1);
    EXPECT_DOUBLE_EQ(d.sp_width->value(), 200.0);
    EXPECT_EQ(d.traced().size(), 2u);
    // The width applies to the traced shape, not to the picture: the 400 x 200 pixel box at 200 mm
    // is scaled by 0.5 and comes out 100 mm high. The 500 pixels of the picture play no part.
    EXPECT_EQ(d.lbl_size->text(), "Golemina: 200.0 x 100.0 mm, 2 konturi");
    EXPECT_TRUE(d.b_ok->isEnabled());

    d.sp_width->setValue(100.0);  // rescales the last trace at once, no new trace
    EXPECT_FALSE(d.trace_timer->isActive());
    EXPECT_EQ(d.lbl_size->text(), "Golemina: 100.0 x 50.0 mm, 2 konturi");
    // The outlines are moved to (0, 0) as well as scaled, although the box starts at pixel (50,
    // 50).
    const Box b = bbox(d.polys);
    EXPECT_NEAR(b.minx, 0, 1e-9);
    EXPECT_NEAR(b.miny, 0, 1e-9);
    EXPECT_NEAR(b.maxx, 100, 1e-9);
    EXPECT_NEAR(b.maxy, 50, 1e-9);
}

TEST_F(TraceDialogTest, PreviewShowsTheFaintImageWithTheContoursOverItYDown) {
    ImageTraceDialog d(nullptr, picture("top.png", 300, 200, QRect(20, 10, 100, 50)));
    const QGraphicsPixmapItem* pix = nullptr;
    const QGraphicsPathItem* path = nullptr;
    for (QGraphicsItem* it : d.view->scene()->items()) {
        // Graphics items are not QObjects, so qobject_cast cannot be used to tell them apart.
        if (auto* p = dynamic_cast<QGraphicsPixmapItem*>(it)) pix = p;
        if (auto* p = dynamic_cast<QGraphicsPathItem*>(it)) path = p;
    }
    ASSERT_TRUE(pix && path);
    EXPECT_DOUBLE_EQ(pix->opacity(), 0.35);
    EXPECT_EQ(pix->pixmap().size(), QSize(300, 200));
    EXPECT_EQ(path->pen().color(), QColor("#00e5ff"));
    // A cosmetic pen keeps its width of 2 on screen at any zoom, so the contour stays visible over
    // a large picture.
    EXPECT_TRUE(path->pen().isCosmetic());
    EXPECT_DOUBLE_EQ(path->pen().widthF(), 2.0);
    // The preview path stays in image pixels, with y downwards. Flipped within the 200 pixel
    // height, this box would start at y = 140 instead of 10.
    EXPECT_EQ(path->path().boundingRect(), QRectF(20, 10, 100, 50)) << "the box near the top stays near the top";
    EXPECT_EQ(d.view->backgroundBrush().color(), QColor(40, 40, 44));
}

TEST_F(TraceDialogTest, ChangesAreTracedOnce150msAfterTheLast) {
    ImageTraceDialog d(nullptr, picture("box.png", 500, 300, QRect(50, 50, 400, 200)));
    const Polylines before = d.traced();
    d.cb_inv->setChecked(true);
    EXPECT_TRUE(d.trace_timer->isActive());
    EXPECT_EQ(d.trace_timer->interval(), 150);
    EXPECT_EQ(d.traced(), before) << "not yet traced";
    d.sp_smooth->setValue(0);
    // 60 ms is well short of the 150 ms interval, so neither of the two changes may have been
    // traced yet.
    QTest::qWait(60);
    EXPECT_EQ(d.traced(), before);
    QTRY_VERIFY_WITH_TIMEOUT(!d.trace_timer->isActive(), 2000);
    ASSERT_EQ(d.traced().size(), 2u) << "inverted: the border and the box as its hole";
    // Inverted, the white surround is the shape. Its outer contour is the whole picture and comes
    // first, with the box after it.
    EXPECT_EQ(bbox({d.traced()[0]}), (Box{0, 0, 500, 300}));
    // The traced shape is now 500 x 300 pixels, so at a width of 200 mm the height is 300 * 200 /
    // 500 = 120 mm.
    EXPECT_EQ(d.lbl_size->text(), "Golemina: 200.0 x 120.0 mm, 2 konturi");
}

TEST_F(TraceDialogTest, ThresholdSliderFollowsTheSource) {
    ImageTraceDialog d(nullptr, transparent("logo.png"));
    EXPECT_TRUE(d.sl_thr->isEnabled()) << "auto keeps it even when tracing by transparency";
    ASSERT_EQ(d.traced().size(), 1u) << "the opaque white square";
    d.cb_src->setCurrentIndex(d.cb_src->findData("alpha"));
    // Traces right away instead of waiting for the timer, so the slider's state can be checked on
    // the next line.
    d.update_trace();
    EXPECT_FALSE(d.sl_thr->isEnabled());
    d.cb_src->setCurrentIndex(d.cb_src->findData("light"));
    d.update_trace();
    EXPECT_TRUE(d.sl_thr->isEnabled());
}

TEST_F(TraceDialogTest, NothingTracedDisablesOk) {
    ImageTraceDialog d(nullptr, picture("grey.png", 300, 200, QRect(50, 50, 200, 100), QColor(100, 100, 100)));
    ASSERT_TRUE(d.b_ok->isEnabled());
    // The box has grey value 100. That counts as dark at the default threshold of 128 but not at
    // 1, so no contour is left.
    d.sl_thr->setValue(1);
    d.update_trace();
    EXPECT_EQ(d.lbl_size->text(), "Nema forma - promeni go pragot ili 'Forma se'.");
    EXPECT_FALSE(d.b_ok->isEnabled());
    // The earlier outlines must go as well, or the dialog would still hold a shape that its label
    // says is not there.
    EXPECT_TRUE(d.polys.empty());
}

TEST_F(TraceDialogTest, OkStoresFiveSettingsInversionStartsOffCancelStoresNothing) {
    const QString path = picture("box.png", 500, 300, QRect(50, 50, 400, 200));
    {
        // The block destroys this dialog before the next one is built, so the second can know the
        // values only from the settings.
        ImageTraceDialog d(nullptr, path);
        d.cb_src->setCurrentIndex(d.cb_src->findData("light"));
        d.sl_thr->setValue(40);
        d.cb_inv->setChecked(true);
        d.sp_smooth->setValue(1);
        d.sp_speck->setValue(0.5);
        d.sp_width->setValue(321.0);
        d.accept();  // the pending trace runs first, so polys matches what is shown
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.trace_timer->isActive());
        // The same steps done by hand with the values set above: mask, trace, then scale. A value
        // that accept left out would show up here as other polylines.
        EXPECT_EQ(d.polys, scale_to_width(trace(make_mask(pixel_array(d.image()), "light", 40, true), 1, 0.5), 321.0));
    }
    {
        ImageTraceDialog d(nullptr, path);
        EXPECT_EQ(d.cb_src->currentData().toString(), "light");
        EXPECT_EQ(d.sl_thr->value(), 40);
        EXPECT_FALSE(d.cb_inv->isChecked());
        EXPECT_EQ(d.sp_smooth->value(), 1);
        EXPECT_DOUBLE_EQ(d.sp_speck->value(), 0.5);
        EXPECT_DOUBLE_EQ(d.sp_width->value(), 321.0);
        d.sp_width->setValue(50.0);
        d.reject();
    }
    // The 50 typed before the cancel must not have replaced the 321 stored by the first dialog.
    EXPECT_DOUBLE_EQ(QSettings().value("img_width").toDouble(), 321.0);
}

TEST_F(TraceDialogTest, UnknownStoredSourceFallsBackToTheFirst) {
    // A combo box search for an unknown value gives -1, and using that as the index would leave no
    // source selected.
    QSettings().setValue("img_src", "sparkles");
    ImageTraceDialog d(nullptr, picture("box.png", 100, 100, QRect(10, 10, 50, 50)));
    EXPECT_EQ(d.cb_src->currentIndex(), 0);
}

TEST_F(TraceDialogTest, UnreadableImageMakesNoDialog) {
    // The exception leaves the constructor, so there is never a half-built dialog to show. Code
    // that opens an image has to be ready to catch ImageError.
    EXPECT_THROW(ImageTraceDialog(nullptr, dir.filePath("missing.png")), ImageError);
}

class WindowSources : public WindowTest, public TraceFiles {
protected:
    void SetUp() override {
        QSettings s;
        for (const char* k : KEYS) s.remove(k);
        for (const char* k : {"shape_w", "shape_h", "shape_r"}) s.remove(k);
        // The override replaces the base SetUp, so it has to be called by hand. It comes last, so
        // that nothing it sets up can pick up values left by an earlier test.
        WindowTest::SetUp();
    }
};

TEST_F(WindowSources, ImageIsTracedPlacedAddedAndLogged) {
    const QString path = picture("sign.png", 500, 300, QRect(50, 50, 400, 200), Qt::black, true);
    when_modal<ImageTraceDialog>([](ImageTraceDialog* d) {
        d->sp_width->setValue(100.0);
        d->accept();
    });
    w->_open_image(path);
    settle();
    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& o = w->items[0]->obj;
    EXPECT_EQ(o.name, "sign.png");
    EXPECT_EQ(o.base.size(), 2u);
    EXPECT_NEAR(o.size()[0], 100.0, 1e-9);
    // At 100 mm wide the 400 x 200 pixel box is 50 mm high, hence the 100 and the 50 in the two
    // centring checks.
    EXPECT_NEAR(o.x, (w->cut_panel()->sp_aw->value() - 100.0) / 2, 1e-9);
    EXPECT_NEAR(o.y, (w->cut_panel()->sp_ah->value() - 50.0) / 2, 1e-9);
    EXPECT_EQ(w->doc().undo_steps().size(), 1u);
    EXPECT_EQ(w->objects_panel()->obj_list->item(0)->text(), "sign.png");
    EXPECT_TRUE(w->items[0]->isSelected());
    EXPECT_TRUE(w->console->toPlainText().contains("Kontura od slika: sign.png  (100.0 x 50.0 mm, 2 konturi)"))
        << w->console->toPlainText().toStdString();
}

TEST_F(WindowSources, CancelledImageAddsNothing) {
    when_modal<ImageTraceDialog>([](ImageTraceDialog* d) { d->reject(); });
    w->_open_image(picture("sign.png", 200, 100, QRect(20, 20, 100, 50)));
    settle();
    EXPECT_TRUE(w->items.empty());
    EXPECT_TRUE(w->doc().undo_steps().empty());
}

TEST_F(WindowSources, UnreadableImageWarnsWithThePath) {
    const QString path = dir.filePath("broken.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and opens but cannot be decoded, unlike the missing file in
    // UnreadableImageMakesNoDialog. It is closed below so that its bytes are written before the
    // window reads it.
    f.write("not a png");
    f.close();
    QString text, title;
    // The captured strings are filled while _open_image waits for the box, so they are ready when
    // it returns.
    when_modal<QMessageBox>([&](QMessageBox* m) {
        text = m->text();
        title = m->windowTitle();
        m->accept();
    });
    w->_open_image(path);
    EXPECT_EQ(title, "Kolvena");
    EXPECT_EQ(text, "Ne mozam da ja otvoram slikata:\n" + path + "\n\nSlikata ne moze da se procita.");
    EXPECT_TRUE(w->items.empty());
}

TEST_F(WindowSources, ShapeFromTheMenuIsNamedAndCentred) {
    EXPECT_TRUE(w->act.a_shape->isEnabled());
    when_modal<ShapeDialog>([](ShapeDialog* d) {
        d->cb_kind->setCurrentIndex(1);
        d->sp_w->setValue(100);
        // Only the width is set by hand; this box makes the height follow it, so the result is a
        // circle named by a single diameter.
        d->cb_square->setChecked(true);
        d->accept();
    });
    w->act.a_shape->trigger();
    settle();
    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& o = w->items[0]->obj;
    EXPECT_EQ(o.name, "Krug \u00d8100");
    // The circumference is about 314.16 mm, so 629 points lie roughly 0.5 mm apart.
    EXPECT_EQ(o.base[0].size(), 629u);
    EXPECT_NEAR(o.x, (w->cut_panel()->sp_aw->value() - 100.0) / 2, 1e-9);
    EXPECT_EQ(w->doc().undo_steps().size(), 1u);

    when_modal<ShapeDialog>([](ShapeDialog* d) {
        EXPECT_EQ(d->cb_kind->currentData().toString(), "rect") << "the next dialog starts as a rectangle";
        // The width is carried over from the last accepted dialog, while the kind is not.
        EXPECT_EQ(d->sp_w->value(), 100);
        d->reject();
    });
    w->add_shape();
    EXPECT_EQ(w->items.size(), 1u);
}

}  // namespace
}  // namespace kv::test
