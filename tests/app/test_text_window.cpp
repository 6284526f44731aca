// Texts through the window: a text split into words stays where the whole text stood (the
// parts' union is the whole outline), and a saved project keeps its text record's keys in the
// tool's own order.
#include "compose_fixture.h"

#include "geos_wrap.h"
#include "regions.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>

namespace kv::test {
namespace {

using TextWindow = ComposeTest;

// Area covered by just one of the two sets. It is zero when both cover the same region, however
// the contours are ordered or divided, and missing and surplus parts add up instead of cancelling.
double xor_area(const Polylines& a, const Polylines& b) {
    const geos::Geom ga = polys_to_geom(a), gb = polys_to_geom(b);
    const geos::Geom x = geos::sym_difference(ga.get(), gb.get());
    return geos::area(x.get());
}

TEST_F(TextWindow, WordsOfMiraAnnaMakeUpTheWholeOutline) {
    KV_NEED_TEXT();
    TextParams p = text_params("MIRA ANNA");
    p["height"] = 100.0;
    p["family"] = "Arial";
    CutObject o("Tekst: MIRA ANNA", make_text_polys(p));
    o.text = p;
    o.x = 20;
    o.y = 30;
    w->_add_object(std::move(o));
    settle();
    // Copied before the split, which puts the words in place of this object.
    const Polylines whole = w->items.back()->obj.world();
    // Works on the selection, so it relies on the object just added being selected.
    w->split_selected("words");
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Tekst: MIRA", "Tekst: ANNA"}));
    Polylines all;
    for (const ObjItem* it : w->items)
        for (Polyline& c : it->obj.world()) all.push_back(std::move(c));
    // The limit is 0.02 mm² in all. A word that moved even slightly would leave thin strips along
    // its edges that add up to more.
    EXPECT_LT(xor_area(all, whole), 0.01 * 2) << "mm² between the words and the whole text";
}

TEST_F(TextWindow, SavedProjectKeepsTheTextRecordsKeyOrder) {
    KV_NEED_TEXT();
    text("AB", 10, 10);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tekst.kvn");
    ASSERT_TRUE(w->_write_project(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // ordered_json keeps the keys as they stand in the file. Plain nlohmann::json sorts them by
    // name, so a changed order would go unseen.
    const auto saved = nlohmann::ordered_json::parse(f.readAll().toStdString());
    std::vector<std::string> want, got;
    for (const auto& [k, v] : DEFAULT_PARAMS.items()) want.push_back(k);
    bool found = false;
    for (const auto& obj : saved.at("objects"))
        if (obj.contains("text") && obj["text"].is_object()) {
            // Keys are gathered from every text in the project, so the comparison needs exactly
            // one.
            for (const auto& [k, v] : obj["text"].items()) got.push_back(k);
            found = true;
        }
    ASSERT_TRUE(found) << "a text record in the saved project";
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kv::test
