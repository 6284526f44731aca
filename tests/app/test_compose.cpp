// Compose: the settings dialog and its stored values, the row on one line with the gap, the
// bar that welds it into one piece, the baselines of texts, and the refusals.
#include "compose_fixture.h"

#include <QPushButton>
#include <QTemporaryDir>

namespace kv::test {
namespace {

using Compose = ComposeTest;

// ---- the dialog ----

struct DialogCase {
    const char* name;
    std::vector<std::pair<const char*, QVariant>> stored;  // keys written before it opens
    double gap, bh, bo, bm;                                // what it shows
    bool base;
};

// A key that isn't stored falls back to its default from the first row. The last row stores only
// two keys, both out of range: 5000 shows as 1000 and 0 as 1, while bo, bm and the check box keep
// 5, 10 and checked.
const DialogCase DIALOG_CASES[] = {
    {"defaults", {}, 10.0, 20.0, 5.0, 10.0, true},
    {"stored values",
     {{"cmp_gap", -12.5}, {"cmp_base", false}, {"cmp_bh", 35.0}, {"cmp_bo", 0.0}, {"cmp_bm", -4.0}},
     -12.5, 35.0, 0.0, -4.0, false},
    {"clamped to the ranges", {{"cmp_gap", 5000.0}, {"cmp_bh", 0.0}}, 1000.0, 1.0, 5.0, 10.0, true},
};

TEST(ComposeDialogTest, StartsFromTheStoredSettings) {
    for (const DialogCase& c : DIALOG_CASES) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each case gets its own ini file in its own temporary directory, so no key written for
        // one row is there when the next dialog opens.
        QSettings s(dir.filePath("s.ini"), QSettings::IniFormat);
        for (const auto& [key, value] : c.stored) s.setValue(key, value);
        ComposeDialog d(nullptr, s);
        EXPECT_EQ(d.windowTitle(), "Poredi vo red + postament");
        EXPECT_DOUBLE_EQ(d.sp_gap->value(), c.gap);
        EXPECT_EQ(d.cb_base->isChecked(), c.base);
        EXPECT_DOUBLE_EQ(d.sp_bh->value(), c.bh);
        EXPECT_DOUBLE_EQ(d.sp_bo->value(), c.bo);
        EXPECT_DOUBLE_EQ(d.sp_bm->value(), c.bm);
        // The bar's boxes follow the check box from the start.
        for (QDoubleSpinBox* sp : {d.sp_bh, d.sp_bo, d.sp_bm}) EXPECT_EQ(sp->isEnabled(), c.base);
        EXPECT_TRUE(d.sp_gap->isEnabled());
        d.cb_base->toggle();
        for (QDoubleSpinBox* sp : {d.sp_bh, d.sp_bo, d.sp_bm}) EXPECT_EQ(sp->isEnabled(), !c.base);
    }
}

// The store starts empty, so any key found after reject() would have been written by the dialog.
// The values then accepted all differ from the defaults, so a dialog that stored its defaults
// instead would fail.
TEST(ComposeDialogTest, OkWritesAllFiveCancelWritesNothing) {
    QTemporaryDir dir;
    QSettings s(dir.filePath("s.ini"), QSettings::IniFormat);
    {
        ComposeDialog d(nullptr, s);
        ComposeValues{-3.0, false, 44.0, 2.0, 7.5}(d);
        d.reject();
        EXPECT_TRUE(s.allKeys().isEmpty());
    }
    ComposeDialog d(nullptr, s);
    ComposeValues{-3.0, false, 44.0, 2.0, 7.5}(d);
    d.accept();
    EXPECT_DOUBLE_EQ(s.value("cmp_gap").toDouble(), -3.0);
    EXPECT_FALSE(s.value("cmp_base").toBool());
    EXPECT_DOUBLE_EQ(s.value("cmp_bh").toDouble(), 44.0);
    EXPECT_DOUBLE_EQ(s.value("cmp_bo").toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(s.value("cmp_bm").toDouble(), 7.5);
    ComposeDialog again(nullptr, s);
    EXPECT_DOUBLE_EQ(again.sp_bh->value(), 44.0);
}

// ---- the command ----

// Three rectangles out of order: c left, a in the middle, b right and tall.
class Row : public Compose {
protected:
    // rect takes the name, then x, y, width and height. The selection's corner is therefore (0,
    // 10), its x coming from c and its y from b, and the commands below are expected to bring
    // their result there.
    void SetUp() override {
        Compose::SetUp();
        a = rect("a", 50, 30, 40, 20);
        b = rect("b", 120, 10, 30, 60);
        c = rect("c", 0, 50, 20, 20);
        w->select_all();
        settle();
    }
    ObjItem *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(Row, ComposesThreeObjectsFromTheWindowOntoABar) {
    // The answer has to exist before the click: the dialog is modal, so the click doesn't return
    // until something has filled it in and closed it.
    ModalAnswer answer;
    answer.fill = ComposeValues{10.0, true, 20.0, 5.0, 10.0};
    ASSERT_TRUE(w->objects_panel()->b_compose->isEnabled());
    // Counted after SetUp, so the steps taken by placing the rectangles don't matter and the whole
    // command must add exactly one.
    const std::size_t undo = w->doc().undo_steps().size();
    QTest::mouseClick(w->objects_panel()->b_compose, Qt::LeftButton);
    settle();
    EXPECT_EQ(answer.dialogs, 1);
    ASSERT_EQ(names(), std::vector<std::string>{"c + a + b"});
    EXPECT_EQ(w->doc().undo_steps().size(), undo + 1);
    EXPECT_EQ(status(), "Poredeno i spoeno so postament vo edno parce.");
    const CutObject& o = w->items[0]->obj;
    // Laid out: c at x 0, a at 30, b at 80, all standing on y 50; the bar from x -10 to 120 and
    // y 30 to 55; then the whole sign moved to the selection's corner (0, 10).
    EXPECT_EQ(o.base.size(), 1u);
    // The move to the corner is (+10, -20), from the bar's lower left (-10, 30) to (0, 10). The
    // right end goes from 120 to 130, and the top of b from 50 + 60 = 110 to 90.
    const Box got = bbox(o.world());
    EXPECT_NEAR(got.minx, 0, 1e-9);
    EXPECT_NEAR(got.miny, 10, 1e-9);
    EXPECT_NEAR(got.maxx, 130, 1e-9);
    EXPECT_NEAR(got.maxy, 90, 1e-9);
    ASSERT_EQ(o.parts.size(), 3u);
    // The parts keep the coordinates of the row before that move, hence y 50 and not 30. Each x is
    // the previous x plus width and gap: 0 + 20 + 10 = 30, then 30 + 40 + 10 = 80.
    const double want_x[] = {0, 30, 80};
    const char* want_name[] = {"c", "a", "b"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(o.parts[i].name, want_name[i]);
        EXPECT_DOUBLE_EQ(o.parts[i].x, want_x[i]);
        EXPECT_DOUBLE_EQ(o.parts[i].y, 50);
    }
    // The corner of the welded outline in the parts' coordinates: 10 mm of margin left of x 0, and
    // the bar's 20 mm height below y 50.
    EXPECT_DOUBLE_EQ(o.parts_origin.x, -10);
    EXPECT_DOUBLE_EQ(o.parts_origin.y, 30);
    // The settings are kept for the next time.
    EXPECT_TRUE(w->settings.value("cmp_base").toBool());

    w->undo();
    ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(w->items[0]->obj.x, 50);
    EXPECT_EQ(w->items[1]->obj.y, 10);
}

TEST_F(Row, WithoutTheBarTheObjectsStaySeparateAtTheCorner) {
    ModalAnswer answer;
    answer.fill = ComposeValues{10.0, false, 20.0, 5.0, 10.0};
    const std::size_t undo = w->doc().undo_steps().size();
    w->compose_selected();
    settle();
    // The list keeps the order of creation although the row on the canvas runs c, a, b; only the
    // positions change.
    ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(w->doc().undo_steps().size(), undo + 1);
    EXPECT_EQ(selected_count(), 3);
    EXPECT_TRUE(answer.texts.isEmpty());
    // The row c, a, b on one line, its corner at the selection's corner (0, 10).
    EXPECT_DOUBLE_EQ(c->obj.x, 0);
    EXPECT_DOUBLE_EQ(a->obj.x, 30);
    EXPECT_DOUBLE_EQ(b->obj.x, 80);
    for (const ObjItem* it : {a, b, c}) EXPECT_DOUBLE_EQ(it->obj.y, 10);
    EXPECT_NEAR(bbox(a->obj.world()).miny, 10, 1e-9);  // the items were rebuilt
}

TEST_F(Row, CancelAndTooFewChangeNothing) {
    {
        ModalAnswer answer;
        answer.accept = false;
        const std::size_t undo = w->doc().undo_steps().size();
        w->compose_selected();
        settle();
        EXPECT_EQ(answer.dialogs, 1);
        EXPECT_EQ(w->doc().undo_steps().size(), undo);
        EXPECT_EQ(a->obj.x, 50);
    }
    // One object makes no row, so the command must stop with a message before it opens the dialog:
    // dialogs stays 0 and the one text is the hint on how to select.
    select({a});
    ModalAnswer answer;
    const std::size_t undo = w->doc().undo_steps().size();
    w->compose_selected();
    settle();
    EXPECT_EQ(answer.dialogs, 0);
    EXPECT_EQ(answer.titles, QStringList{"Kolvena"});
    EXPECT_EQ(answer.texts, QStringList{"Izberi gi objektite (pr. 'I', srce, 'you') so Ctrl + klik ili so vlecenje "
                                        "pravoagolnik okolu niv."});
    EXPECT_EQ(w->doc().undo_steps().size(), undo);
    EXPECT_EQ(w->items.size(), 3u);
}

// A bar shortened to nothing has no region to weld onto: refused before anything moves.
TEST_F(Compose, BarWithoutWidthIsRefusedWithNoChange) {
    ObjItem* p = rect("p", 0, 0, 10, 10);
    ObjItem* q = rect("q", 40, 5, 10, 10);
    select({p, q});
    ModalAnswer answer;
    answer.fill = ComposeValues{0.0, true, 20.0, 5.0, -10.0};  // row 20 mm wide, 10 mm off each side
    const std::size_t undo = w->doc().undo_steps().size();
    w->compose_selected();
    settle();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].startsWith("Gredata nema sirina")) << answer.texts[0].toStdString();
    EXPECT_EQ(w->doc().undo_steps().size(), undo);
    EXPECT_EQ(names(), (std::vector<std::string>{"p", "q"}));
    // With a gap of 0 the layout would have put q at x 10, right against p, so the old 40 shows
    // that nothing was moved.
    EXPECT_EQ(q->obj.x, 40);
    EXPECT_EQ(q->obj.y, 5);
}

// An object whose upper piece stands above the bar's reach.
TEST_F(Compose, PieceOffTheBarIsReported) {
    ObjItem* p = rect("p", 0, 0, 30, 30);
    // q is one object made of two separate squares, the upper starting 40 mm above the top of the
    // lower. The bar joins p to the lower square, which leaves the upper one as the second piece.
    ObjItem* q = object("q", {rect_ring(20, 20), translated({rect_ring(20, 20)}, 0, 60)[0]}, 50, 0);
    select({p, q});
    ModalAnswer answer;
    answer.fill = ComposeValues{};
    w->compose_selected();
    settle();
    // Loose pieces are reported and not refused: the weld still happens and gives one object.
    ASSERT_EQ(names(), std::vector<std::string>{"p + q"});
    EXPECT_EQ(status(), "Vnimanie: rezultatot ima 2 odvoeni parcinja - zgolemi go preklopot so gredata.");
    EXPECT_TRUE(console().contains("Poreduvanje: 2 odvoeni parcinja (nekoj objekt ne ja dopira gredata)."));
}

// ---- baselines ----

TEST_F(Compose, BaselineIsTheBoxBottomWhenNoTextLineApplies) {
    TextParams bad = text_params("a");
    bad["height"] = "tall";  // unreadable: the outlines cannot be made
    struct Case {
        const char* name;
        std::optional<TextParams> text;
        double rot, sy;
    };
    const Case cases[] = {
        {"a drawing", std::nullopt, 0.0, 1.0},
        {"a text with its bar", text_params("a", true), 0.0, 1.0},
        {"a turned text", text_params("a"), 15.0, 1.0},
        {"a text upside down", text_params("a"), 0.0, -1.0},
        {"a text that cannot be outlined", bad, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutObject o("o", {rect_ring(10, 10)});
        o.text = c.text;
        o.rot = c.rot;
        o.sy = c.sy;
        o.x = 3;
        o.y = 17.5;
        EXPECT_DOUBLE_EQ(baseline(o), 17.5);
    }
}

TEST_F(Compose, TextStandsOnItsBaseline) {
    KV_NEED_TEXT();
    const TextParams p = text_params("y");
    CutObject o("Tekst: y", make_text_polys(p));
    o.text = p;
    o.x = 5;
    o.y = 7;
    // Doubling the height checks that the distance from the box bottom to the text line is scaled
    // too. With an outline reaching 3 mm below its line, for example, the result would be 7 + 3 *
    // 2 = 13.
    o.sy = 2;
    const double want = 7 + (text_baseline(p) - bbox(make_text_polys(p)).miny) * 2;
    EXPECT_NEAR(baseline(o), want, 1e-9);
    EXPECT_GT(baseline(o), 7.0);  // the descender reaches below the line
}

TEST_F(Compose, YAndAShareTheirBaseline) {
    KV_NEED_TEXT();
    ObjItem* y = text("y", 0, 0);
    ObjItem* a = text("a", 100, 30);
    select({y, a});
    ModalAnswer answer;
    answer.fill = ComposeValues{10.0, false, 20.0, 5.0, 10.0};
    w->compose_selected();
    // Both checks fail if the box bottoms are lined up instead: the line of y would then sit
    // higher by its descender, and the two bottoms would be equal.
    EXPECT_NEAR(baseline(y->obj), baseline(a->obj), 1e-6);
    EXPECT_LT(bbox(y->obj.world()).miny, bbox(a->obj.world()).miny - 1.0);
}

TEST_F(Compose, HeartSignIsOnePieceAndSplitsBack) {
    KV_NEED_TEXT();
    ObjItem* i = text("I", 10, 40);
    ObjItem* r = rect("Pravoagolnik 100 x 50", 120, 20, 100, 50);
    ObjItem* you = text("you", 260, 35);
    const double ox = 10, oy = std::min({bbox(i->obj.world()).miny, 20.0, bbox(you->obj.world()).miny});
    // A copy, because the weld replaces the item and the split makes a new one to compare with it.
    const TextParams you_text = *you->obj.text;
    // Selected from right to left, yet the name below runs from left to right: the place on the
    // canvas decides, not the order of selection.
    select({you, r, i});
    ModalAnswer answer;
    answer.fill = ComposeValues{};
    w->compose_selected();
    settle();
    ASSERT_EQ(names(), std::vector<std::string>{"I + Pravoagolnik 100 x 50 + you"});
    EXPECT_EQ(status(), "Poredeno i spoeno so postament vo edno parce.");
    const Box got = bbox(w->items[0]->obj.world());
    EXPECT_NEAR(got.minx, ox, 1e-9);
    EXPECT_NEAR(got.miny, oy, 1e-9);

    // The three parts come back as objects of their own with their old names, and no fourth one is
    // left for the bar. The text gets its parameters back, while the rectangle has none to get.
    w->split_selected("pieces");
    ASSERT_EQ(names(), (std::vector<std::string>{"Tekst: I", "Pravoagolnik 100 x 50", "Tekst: you"}));
    EXPECT_EQ(selected_count(), 3);
    ASSERT_TRUE(w->items[2]->obj.text.has_value());
    EXPECT_EQ(*w->items[2]->obj.text, you_text);
    EXPECT_FALSE(w->items[1]->obj.text.has_value());
}

}  // namespace
}  // namespace kv::test
