// Number boxes and typed values beyond their range: the value typed is kept while typing, set
// to the nearest end of the range when the field is left, and the status bar says so; values
// inside the range pass without a word. One case goes through the window's rotation field.
#include "window_fixture.h"

#include "range_spin.h"
#include "ui_factory.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>

namespace kv::test {
namespace {

// Types text into the field over what it showed and presses Enter.
void type_into(QDoubleSpinBox* sp, const QString& text) {
    sp->setFocus();
    QLineEdit* ed = sp->findChild<QLineEdit*>();
    ed->selectAll();
    QTest::keyClicks(ed, text);
    QTest::keyClick(ed, Qt::Key_Return);
}

TEST(RangeSpin, TypedValuesBeyondTheRangeGoToItsEndWithANotice) {
    struct Case {
        const char* field;
        double lo, hi;
        int decimals;
        const char* suffix;
        const char* typed;
        double value;
        const char* notice;  // empty: none
    } cases[] = {
        {"rotation", -360, 360, 1, " °", "720", 360, "Vnesenata vrednost 720 ° e nadvor od opsegot -360.0 do 360.0 °; postaveno e 360.0 °."},
        {"rotation below", -360, 360, 1, " °", "-800", -360, "Vnesenata vrednost -800 ° e nadvor od opsegot -360.0 do 360.0 °; postaveno e -360.0 °."},
        {"text height 53 m", 1, 5000, 1, " mm", "53000", 5000, "Vnesenata vrednost 53000 mm e nadvor od opsegot 1.0 do 5000.0 mm; postaveno e 5000.0 mm."},
        {"kerf inside its range", -10, 10, 2, " mm", "-9.99", -9.99, ""},
        {"kerf beyond", -10, 10, 2, " mm", "-12.5", -10, "Vnesenata vrednost -12.5 mm e nadvor od opsegot -10.00 do 10.00 mm; postaveno e -10.00 mm."},
    };
    for (const Case& c : cases) {
        QMainWindow win;
        QDoubleSpinBox* sp = dspin(c.lo, c.hi, 0, c.decimals, c.suffix);
        sp->setLocale(QLocale::c());
        win.setCentralWidget(sp);
        win.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
        type_into(sp, c.typed);
        EXPECT_DOUBLE_EQ(sp->value(), c.value) << c.field;
        EXPECT_EQ(win.statusBar()->currentMessage(), QString::fromUtf8(c.notice)) << c.field;
    }
}

class RangeInWindow : public WindowTest {};

TEST_F(RangeInWindow, RotationFieldTakes720As360AndSaysSo) {
    add_rect(100, 100, 40, 30);
    QDoubleSpinBox* rot = w->objects_panel()->sp_rot;
    rot->setLocale(QLocale::c());
    type_into(rot, "720");
    settle();
    EXPECT_DOUBLE_EQ(rot->value(), 360);
    EXPECT_DOUBLE_EQ(w->items[0]->obj.rot, 360);
    EXPECT_TRUE(w->statusBar()->currentMessage().startsWith("Vnesenata vrednost 720")) << w->statusBar()->currentMessage().toStdString();
}

}  // namespace
}  // namespace kv::test
