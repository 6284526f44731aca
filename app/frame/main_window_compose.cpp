// Weld ("Spoi"), compose on a base bar ("Poredi + postament...") and split ("Podeli"): the
// commands that unite objects into one and break them apart again, with the parts memory that
// lets a weld or a composition be split back into the objects it was made of.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"
#include "compose_dialog.h"
#include "pieces.h"
#include "regions.h"
#include "text_tool.h"
#include "unite_regions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kv {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

void inform(QWidget* parent, const QString& text) { QMessageBox::information(parent, qs(APP_NAME), text); }

// The split menu's entries, in the menu's order.
constexpr const char* SPLIT_KINDS[] = {"lines", "words", "letters", "pieces"};

// The wait cursor for the length of a command that may take a moment.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// An object's contours as they lie on the area, sorted into closed and open ones.
struct Sorted {
    Polylines closed, open;
};
Sorted sort_world(const CutObject& o) {
    Sorted s;
    for (Polyline& p : o.world()) (is_closed(p) ? s.closed : s.open).push_back(std::move(p));
    return s;
}

// The united outlines of objects: the region's rings, then every open contour.
struct United {
    Polylines polys;
    int pieces = 0;
};
United unite_objects(const std::vector<const CutObject*>& objs, geos::Geom start = {}) {
    std::vector<geos::Geom> regions;
    regions.push_back(std::move(start));
    Polylines open;
    for (const CutObject* o : objs) {
        Sorted s = sort_world(*o);
        regions.push_back(polys_to_geom(s.closed));
        for (Polyline& p : s.open) open.push_back(std::move(p));
    }
    const geos::Geom region = unite_regions(std::move(regions));
    United u;
    u.polys = geom_to_polys(region.get());
    u.pieces = count_polygons(region.get());
    for (Polyline& p : open) u.polys.push_back(std::move(p));
    return u;
}

// Takes the items out with the scene's selection signal held back: the new object's
// selection right after refreshes everything once, instead of once per removed item.
void remove_quietly(MainWindow& w, const std::vector<ObjItem*>& sel) {
    const bool blocked = w.canvas->scene()->blockSignals(true);
    for (ObjItem* it : sel) w._remove_item(it);
    w.canvas->scene()->blockSignals(blocked);
}

// The source names joined by " + ", with the text prefix taken out of each.
QString joined_names(const std::vector<ObjItem*>& sel) {
    QStringList names;
    for (const ObjItem* it : sel) names << QString::fromStdString(it->obj.name).remove("Tekst: ");
    return names.join(" + ");
}

// How many parts a text split of kind would give, counted on the text alone, so that a split
// far too large is refused before any outline is made.
std::size_t text_part_count(const TextParams& p, const std::string& kind) {
    // An unreadable record counts nothing here; the split itself then reports it.
    const bool readable = p.is_object() && p.contains("text") && p["text"].is_string();
    const QString text = QString::fromStdString(readable ? p["text"].get<std::string>() : std::string());
    std::size_t n = 0;
    for (const QString& line : text.split('\n')) {
        bool in_word = false, any = false;
        for (const char32_t c : line.toUcs4()) {
            const bool space = QChar::isSpace(c);
            if (!space && kind == "letters") ++n;
            if (!space && !in_word && kind == "words") ++n;
            in_word = !space;
            any = any || !space;
        }
        if (any && kind == "lines") ++n;
    }
    return n;
}

bool has_bar(const CutObject& o) {
    try {
        return o.text && o.text->value("base", false);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---- wiring ----

void MainWindow::_connect_compose_commands() {
    for (QPushButton* b : {b_weld, b_split, b_compose}) b->setProperty("kv_pending", false);
    connect(b_weld, &QPushButton::clicked, this, &MainWindow::weld_selected);
    connect(b_compose, &QPushButton::clicked, this, &MainWindow::compose_selected);
    connect(m_split, &QMenu::aboutToShow, this, &MainWindow::_update_split_menu);
    const QList<QAction*> entries = m_split->actions();
    for (int i = 0; i < entries.size() && i < 4; ++i) {
        const std::string kind = SPLIT_KINDS[i];
        connect(entries[i], &QAction::triggered, this, [this, kind] { split_selected(kind); });
    }
}

void MainWindow::_update_split_menu() {
    const ObjItem* it = selected_item();
    const bool text = it && it->obj.text.has_value();
    const QList<QAction*> entries = m_split->actions();
    for (int i = 0; i < entries.size() && i < 3; ++i) entries[i]->setEnabled(text);
    if (entries.size() > 3) entries[3]->setEnabled(true);
}

// ---- shared helpers ----

double MainWindow::_baseline(const CutObject& o) {
    try {
        if (o.text && !o.text->value("base", false) && std::abs(o.rot) < 1e-9 && o.sy > 0) {
            const double b = text_baseline(*o.text);
            const Polylines polys = make_text_polys(*o.text);
            if (!polys.empty()) return o.y + (b - bbox(polys).miny) * o.sy;
        }
    } catch (const std::exception&) {
        // No baseline to be had: the object stands on the bottom of its box.
    }
    return o.y;
}

void MainWindow::_remember_parts(CutObject& obj, const std::vector<ObjItem*>& sel, const Polylines& polys) {
    obj.parts.clear();
    obj.parts.reserve(sel.size());
    for (const ObjItem* it : sel) obj.parts.push_back(it->obj);
    const Box b = bbox(polys);
    obj.parts_origin = {b.minx, b.miny};
}

// ---- weld ----

void MainWindow::weld_selected() {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.size() < 2) {
        inform(this, "Izberi dva ili poveke objekti (Ctrl + klik ili so vlecenje pravoagolnik okolu niv), pa pritisni "
                     "'Spoi'.");
        return;
    }
    BusyCursor busy;
    std::vector<const CutObject*> objs;
    for (const ObjItem* it : sel) objs.push_back(&it->obj);
    United u;
    try {
        u = unite_objects(objs);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, qs(APP_NAME), QString("Objektite ne mozat da se spojat:\n%1").arg(e.what()));
        return;
    }
    if (u.polys.empty()) return;

    CutObject obj(("Spoeno: " + joined_names(sel)).toStdString(), u.polys);
    const Box b = bbox(u.polys);
    obj.x = b.minx;
    obj.y = b.miny;
    _remember_parts(obj, sel, u.polys);
    push_undo();
    _hdrag = std::monostate{};
    remove_quietly(*this, sel);
    _add_object(std::move(obj));
    if (u.pieces > 1) {
        log(QString("Spoeno, no ima %1 odvoeni parcinja - nekoi objekti ne se dopiraat.").arg(u.pieces));
        statusBar()->showMessage(
            QString("Vnimanie: rezultatot ima %1 odvoeni parcinja (objektite ne se dopiraat).").arg(u.pieces), 10000);
    } else {
        statusBar()->showMessage("Spoeno vo edno parce.", 5000);
    }
}

// ---- compose ----

void MainWindow::compose_selected() {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.size() < 2) {
        inform(this, "Izberi gi objektite (pr. 'I', srce, 'you') so Ctrl + klik ili so vlecenje pravoagolnik okolu "
                     "niv.");
        return;
    }
    ComposeDialog dlg(this, settings);
    if (dlg.exec() != QDialog::Accepted) return;
    _compose({dlg.sp_gap->value(), dlg.cb_base->isChecked(), dlg.sp_bh->value(), dlg.sp_bo->value(),
              dlg.sp_bm->value()});
}

void MainWindow::_compose(const ComposeOptions& c) {
    std::vector<ObjItem*> sel = selected_items();
    if (sel.size() < 2) return;
    const double gap = c.gap, h = c.bh, over = c.bo, m = c.bm;
    const bool bar = c.base;
    BusyCursor busy;

    // The lower-left corner of the selection as it stands.
    std::optional<Box> before;
    for (const ObjItem* it : sel)
        if (const auto wb = it->world_box())
            before = before ? Box{std::min(before->minx, wb->minx), std::min(before->miny, wb->miny), 0, 0} : *wb;
    const double ox = before ? before->minx : 0.0, oy = before ? before->miny : 0.0;

    // The row is laid out on copies first, so that a refusal or a failure changes nothing.
    std::stable_sort(sel.begin(), sel.end(), [](const ObjItem* a, const ObjItem* b) { return a->obj.x < b->obj.x; });
    std::vector<CutObject> row;
    row.reserve(sel.size());
    std::vector<double> stand(sel.size());  // a text's baseline renders it: once per object
    for (std::size_t i = 0; i < sel.size(); ++i) stand[i] = _baseline(sel[i]->obj);
    const double line = stand.front();
    double run = sel.front()->obj.x;
    for (std::size_t i = 0; i < sel.size(); ++i) {
        const ObjItem* it = sel[i];
        CutObject o = it->obj;
        o.y += line - stand[i];
        o.x = run;
        run += it->size()[0] + gap;
        row.push_back(std::move(o));
    }
    // The row's extent on the area (objects without points take no room).
    std::optional<Box> ext;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto [wd, ht] = sel[i]->size();
        if (!sel[i]->world_box()) continue;
        const Box b{row[i].x, row[i].y, row[i].x + wd, row[i].y + ht};
        ext = ext ? Box{std::min(ext->minx, b.minx), std::min(ext->miny, b.miny), std::max(ext->maxx, b.maxx),
                        std::max(ext->maxy, b.maxy)}
                  : b;
    }
    const Box e = ext.value_or(Box{});

    United u;
    if (bar) {
        const double x0 = e.minx - m, x1 = e.maxx + m;
        if (!(x1 - x0 > ZERO_LEN)) {
            inform(this, QString("Gredata nema sirina: dodatokot levo/desno (%1 mm) ja skratuva do nula.\nZgolemi go "
                                 "dodatokot ili iskluci go postamentot.")
                             .arg(m, 0, 'f', 1));
            return;
        }
        const Polyline ring{{x0, line - h}, {x1, line - h}, {x1, line + over}, {x0, line + over}, {x0, line - h}};
        std::vector<const CutObject*> objs;
        for (const CutObject& o : row) objs.push_back(&o);
        try {
            u = unite_objects(objs, geos::polygon(ring));
        } catch (const std::exception& ex) {
            QMessageBox::warning(this, qs(APP_NAME), QString("Objektite ne mozat da se spojat:\n%1").arg(ex.what()));
            return;
        }
    }

    push_undo();
    _hdrag = std::monostate{};
    // Without the bar the row is moved back so that its corner is the selection's corner.
    const double dx = bar ? 0.0 : ox - e.minx, dy = bar ? 0.0 : oy - e.miny;
    for (std::size_t i = 0; i < sel.size(); ++i) {
        row[i].x += dx;
        row[i].y += dy;
        sel[i]->obj = std::move(row[i]);
        sel[i]->rebuild();
    }
    if (!bar) {
        sync_props();
        schedule_preview();
        return;
    }
    CutObject obj(joined_names(sel).toStdString(), u.polys);
    _remember_parts(obj, sel, u.polys);
    obj.x = ox;
    obj.y = oy;
    remove_quietly(*this, sel);
    _add_object(std::move(obj));
    if (u.pieces > 1) {
        statusBar()->showMessage(
            QString("Vnimanie: rezultatot ima %1 odvoeni parcinja - zgolemi go preklopot so gredata.").arg(u.pieces),
            10000);
        log(QString("Poreduvanje: %1 odvoeni parcinja (nekoj objekt ne ja dopira gredata).").arg(u.pieces));
    } else {
        statusBar()->showMessage("Poredeno i spoeno so postament vo edno parce.", 5000);
    }
}

// ---- split ----

namespace {

// A remembered object given back whole, as a part in the frame of the object that remembers
// it. Its own memory comes along when its base frame is its world frame moved (unscaled,
// unturned), which is what that memory was recorded against.
MainWindow::SplitPart remembered_part(const CutObject& q, const Point& origin) {
    MainWindow::SplitPart part;
    part.name = q.name;
    part.text = q.text;
    part.polys = translated(q.world(), -origin.x, -origin.y);
    if (q.sx == 1.0 && q.sy == 1.0 && q.rot == 0.0) {
        part.parts = q.parts;
        part.parts_origin = q.parts_origin;
    }
    return part;
}

// The closed base contours grouped into pieces (outer contour, then its holes), then each
// open contour on its own.
std::vector<MainWindow::SplitPart> geometry_pieces(const CutObject& o) {
    Polylines closed, open;
    for (const Polyline& p : o.base) (is_closed(p) ? closed : open).push_back(p);
    std::vector<MainWindow::SplitPart> parts;
    for (Piece& piece : _build_pieces(closed)) {
        MainWindow::SplitPart part;
        part.polys.push_back(std::move(piece.outer));
        for (Polyline& hole : piece.holes) part.polys.push_back(std::move(hole));
        parts.push_back(std::move(part));
    }
    for (Polyline& p : open) {
        MainWindow::SplitPart part;
        part.polys.push_back(std::move(p));
        parts.push_back(std::move(part));
    }
    return parts;
}

// The parts' contours carried from t's base frame onto the area and moved by -shift, all in one
// transform (base_to_world transforms the whole base for its offset on every call).
void carry(const CutObject& t, std::vector<MainWindow::SplitPart>& parts, const Point& shift) {
    Polylines all;
    for (MainWindow::SplitPart& part : parts)
        for (Polyline& p : part.polys) all.push_back(std::move(p));
    all = translated(t.base_to_world(all), -shift.x, -shift.y);
    std::size_t k = 0;
    for (MainWindow::SplitPart& part : parts)
        for (Polyline& p : part.polys) p = std::move(all[k++]);
}

}  // namespace

std::vector<MainWindow::SplitPart> MainWindow::_split_list(const CutObject& o, const std::string& kind) const {
    std::vector<SplitPart> parts;
    if (!o.text) return parts;
    const Box b = bbox(make_text_polys(*o.text));
    for (auto& [p, polys] : split_parts(*o.text, kind)) {
        SplitPart part;
        part.name = _text_name(p);
        part.polys = translated(polys, -b.minx, -b.miny);
        part.text = std::move(p);
        parts.push_back(std::move(part));
    }
    return parts;
}

// Lines, words or letters of an object through its memory: each remembered text split in
// turn, a remembered weld through its own memory, anything else whole; all in o's base frame.
std::vector<MainWindow::SplitPart> MainWindow::_split_memory(const CutObject& o, const std::string& kind) const {
    std::vector<SplitPart> out;
    for (const CutObject& q : o.parts) {
        std::vector<SplitPart> sub;
        if (q.text)
            sub = _split_list(q, kind);
        else if (!q.parts.empty())
            sub = _split_memory(q, kind);
        if (sub.empty()) {
            out.push_back(remembered_part(q, o.parts_origin));
            continue;
        }
        carry(q, sub, o.parts_origin);
        for (SplitPart& s : sub) {
            if (!(q.sx == 1.0 && q.sy == 1.0 && q.rot == 0.0)) s.parts.clear();
            out.push_back(std::move(s));
        }
    }
    return out;
}

void MainWindow::split_selected(const std::string& kind) {
    ObjItem* item = selected_item();
    if (!item) return;
    const CutObject& o = item->obj;
    const bool by_text = kind != "pieces";
    if (by_text && !o.text && o.parts.empty()) {
        inform(this, "Ovoj objekt ne e tekst, pa nema redovi / zborovi / bukvi.\nProbaj 'Podeli -> Na delovi "
                     "(posebni parcinja)'.");
        return;
    }
    if (by_text && o.text) {
        const std::size_t guess = text_part_count(*o.text, kind);
        if (guess > MAX_SPLIT_PARTS) {
            inform(this, QString("Delenjeto bi dalo %1 objekti, a najmnogu se %2.\nPodeli go tekstot prvo na redovi "
                                 "ili zborovi, pa delovite ponatamu.")
                             .arg(guess)
                             .arg(MAX_SPLIT_PARTS));
            return;
        }
    }

    std::vector<SplitPart> parts;
    {
        BusyCursor busy;
        statusBar()->showMessage("Delenje...");
        statusBar()->repaint();  // the split runs before the event loop could paint it
        try {
            if (!by_text) {
                parts = geometry_pieces(o);
                if (parts.size() < 2 && !o.parts.empty()) {
                    parts.clear();
                    for (const CutObject& q : o.parts) parts.push_back(remembered_part(q, o.parts_origin));
                }
            } else {
                parts = o.text ? _split_list(o, kind) : _split_memory(o, kind);
            }
        } catch (const std::exception& e) {
            statusBar()->clearMessage();
            QMessageBox::warning(this, qs(APP_NAME), QString("Objektot ne moze da se podeli:\n%1").arg(e.what()));
            return;
        }
        statusBar()->clearMessage();
    }
    if (parts.size() < 2) {
        inform(this, "Objektot ima samo eden del, nema sto da se podeli.");
        return;
    }
    if (parts.size() > MAX_SPLIT_PARTS) {
        inform(this, QString("Delenjeto bi dalo %1 objekti, a najmnogu se %2.").arg(parts.size()).arg(MAX_SPLIT_PARTS));
        return;
    }
    if (by_text && (has_bar(o) || !o.text))
        log("Pri delenje postamentot se otstranuva. Za greda pod sekoj del, vkluci ja so 'Uredi tekst' ili 'Poredi + "
            "postament'.");

    BusyCursor busy;
    const CutObject src = o;  // the item goes before its parts come
    push_undo();
    _hdrag = std::monostate{};
    _remove_item(item);
    QGraphicsScene* scene = canvas->scene();
    // One selection change at the end instead of one per new object.
    const bool blocked = scene->blockSignals(true);
    scene->clearSelection();
    const QString base_name = QString::fromStdString(src.name);
    std::vector<SplitPart> placed(parts.size());  // the parts' contours as they lie on the area
    for (std::size_t i = 0; i < parts.size(); ++i) placed[i].polys = parts[i].polys;
    carry(src, placed, {0.0, 0.0});
    int n = 0;
    for (SplitPart& part : parts) {
        const Polylines& world = placed[static_cast<std::size_t>(n)].polys;
        ++n;
        const std::string name =
            part.name ? *part.name : QString("%1 (%2)").arg(base_name).arg(n).toStdString();
        CutObject obj(name, std::move(part.polys));
        obj.sx = src.sx;
        obj.sy = src.sy;
        obj.rot = src.rot;
        obj.text = std::move(part.text);
        obj.parts = std::move(part.parts);
        obj.parts_origin = part.parts_origin;
        const Box b = bbox(world);
        obj.x = b.minx;
        obj.y = b.miny;
        _append_item(std::move(obj))->setSelected(true);
    }
    scene->blockSignals(blocked);
    on_scene_selection();
    log(QString("%1 e podelen na %2 delovi.").arg(base_name).arg(parts.size()));
    sync_props();
    schedule_preview();
}

}  // namespace kv
