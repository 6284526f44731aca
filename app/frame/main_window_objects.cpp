// The editing side of the window: the objects box and the dimension bar, how the canvas
// selection, the object list and the fields follow one another, and the moving, resizing,
// rotating and mirroring of the selection with the handles, the fields and the commands.
#include "main_window.h"

#include "objects_panel.h"

#include "job_controller.h"

#include "canvas.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace kv {

namespace {

// Keeps the canvas selection, the object list, the panel's fields and the tool bar's copies of
// four of them in step, and turns edits into new positions, scales and rotations of the selected
// objects. An edit changes the CutObject, rebuilds its item, then refreshes the fields and
// schedules the preview. The _updating flag keeps values written by the program from coming back
// as edits. A handle drag runs press, move, release, with its start state in _hdrag. The objects
// box must be built before the dimension bar, which copies its fields.
constexpr double DEG = std::numbers::pi / 180.0;

// a mod b with the sign of b, as the stored angles in [-180, 180) need.
double floor_mod(double a, double b) {
    // fmod gives the sign of a, so a remainder on the other side of zero from b is shifted by one
    // b: -10 mod 360 is first -10, then 350. A rotation of -190 is thus stored as 350 - 180 = 170,
    // and 180 as -180.
    double r = std::fmod(a, b);
    if (r != 0.0 && ((r < 0.0) != (b < 0.0))) r += b;
    return r;
}

// Turned near a quarter turn: the object's own X axis then lies along the world's Y axis.
bool quarter_turned(const CutObject& o) { return std::abs(std::sin(o.rot * DEG)) > 0.7; }

// Sets the window's _updating flag for a scope and restores what it was.
class Updating {
public:
    // Putting back the old value instead of false lets guards nest: an inner one ends with the
    // flag still true for the outer one. The flag is held by reference and must outlive the guard.
    explicit Updating(bool& flag) : _flag(flag), _old(flag) { _flag = true; }
    ~Updating() { _flag = _old; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

private:
    bool& _flag;
    bool _old;
};

}  // namespace

QWidget* MainWindow::_build_objects_box() {
    _objp = new ObjectsPanel;
    connect(_objp, &ObjectsPanel::list_row_changed, this, &MainWindow::on_list_selection);
    connect(_objp, &ObjectsPanel::field_changed, this, &MainWindow::apply_prop);
    connect(_objp, &ObjectsPanel::rotate_requested, this, &MainWindow::rotate_selected);
    connect(_objp, &ObjectsPanel::mirror_requested, this, &MainWindow::mirror_selected);
    connect(_objp, &ObjectsPanel::delete_requested, this, &MainWindow::delete_selected);
    connect(_objp, &ObjectsPanel::undo_requested, this, &MainWindow::undo);
    connect(_objp, &ObjectsPanel::add_text_requested, this, &MainWindow::add_text);
    connect(_objp, &ObjectsPanel::edit_text_requested, this, [this] { edit_text(selected_item()); });
    _connect_compose_commands();
    return _objp;
}

void MainWindow::_build_dim_bar() {
    tb->addSeparator();
    dim_label = new QLabel("  Izbrano: -  ");
    tb->addWidget(dim_label);
    const std::pair<const char*, QDoubleSpinBox*> fields[] = {
        {"X", _objp->sp_x}, {"Y", _objp->sp_y}, {"Sirina", _objp->sp_w}, {"Visina", _objp->sp_h}};
    for (const auto& [name, src] : fields) {
        tb->addWidget(new QLabel(QString("  %1: ").arg(name)));
        QDoubleSpinBox* sp = dspin(src->minimum(), src->maximum(), src->value(), 2, " mm");
        sp->setMinimumWidth(105);
        // Disabled until update_handles finds a selection.
        sp->setEnabled(false);
        tb->addWidget(sp);
        top_spins.insert(src, sp);
        QDoubleSpinBox* field = src;
        connect(sp, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                [this, field](double v) { top_changed(field, v); });
    }
    tb->addWidget(new QLabel("  "));
    top_lock = new QCheckBox("Proporcii");
    top_lock->setToolTip("Zadrzi proporcii pri menuvanje na sirina / visina");
    top_lock->setChecked(_objp->cb_lock->isChecked());
    tb->addWidget(top_lock);
    // The two boxes drive each other without looping, because toggled is emitted just when the
    // state changes.
    connect(top_lock, &QCheckBox::toggled, _objp->cb_lock, &QCheckBox::setChecked);
    connect(_objp->cb_lock, &QCheckBox::toggled, top_lock, &QCheckBox::setChecked);
}

// ---- following the selection ----

void MainWindow::on_scene_selection() {
    _pull_selection();
    {
        // Without the guard, setting the row would run on_list_selection, which clears the scene's
        // selection and selects that one row, so a selection of several objects would shrink to
        // one.
        Updating guard(_updating);
        const ObjItem* first = selected_item();
        // With nothing selected no item matches and the row stays -1, which leaves the list
        // without a current row.
        int row = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == first) row = static_cast<int>(i);
        _objp->obj_list->setCurrentRow(row);
    }
    sync_props();
}

void MainWindow::on_list_selection(int row) {
    if (_updating) return;
    // setSelected adds to the selection, so the old one is cleared first. A row of -1 leaves
    // nothing selected.
    canvas->scene()->clearSelection();
    if (row >= 0 && row < static_cast<int>(items.size())) items[static_cast<std::size_t>(row)]->setSelected(true);
}

void MainWindow::on_item_moved(ObjItem* item) {
    // The fields describe the first selected object, so the move of another one changes just the
    // handles and the bar.
    if (item == selected_item())
        sync_props();
    else
        update_handles();
    schedule_preview();
}

Selection MainWindow::_sel_bbox() const {
    Selection sel;
    sel.items = selected_items();
    // Without a selection the box stays unset; with one it is always set, so callers may read
    // *sel.box once they know that items is not empty.
    if (sel.items.empty()) return sel;
    std::optional<Box> all;
    for (const ObjItem* it : sel.items) {
        const std::optional<Box> b = it->world_box();
        if (!b) continue;
        all = all ? Box{std::min(all->minx, b->minx), std::min(all->miny, b->miny), std::max(all->maxx, b->maxx),
                        std::max(all->maxy, b->maxy)}
                  : *b;
    }
    sel.box = all.value_or(Box{});  // selected objects without points: the origin, as bbox gives
    return sel;
}

void MainWindow::sync_props() {
    // Runs when control is back in the event loop, so update_handles, which copies the panel's
    // values to the bar, reads those set below and not the old ones.
    QTimer::singleShot(0, this, &MainWindow::update_handles);
    // Each setValue below can emit a change; unguarded, apply_prop would write the field's rounded
    // value back into the object.
    Updating guard(_updating);
    const std::vector<ObjItem*> sel = selected_items();
    _objp->show_selection(sel.size(), !sel.empty() && sel.front()->obj.text.has_value(), !_doc.undo_steps().empty());
    if (!sel.empty()) {
        const CutObject& o = sel.front()->obj;
        const auto [w, h] = sel.front()->size();
        _objp->sp_x->setValue(o.x);
        _objp->sp_y->setValue(o.y);
        _objp->sp_w->setValue(w);
        _objp->sp_h->setValue(h);
        _objp->sp_rot->setValue(o.rot);
    }
}

void MainWindow::_place_handles(const Box& b) {
    // SPOTS holds fractions of the box: a spot of (0.5, 1) on a box from (10, 0) to (30, 20) lands
    // at (20, 20).
    for (std::size_t i = 0; i < 8; ++i)
        handles[i]->setPos(b.minx + SPOTS[i][0] * (b.maxx - b.minx), b.miny + SPOTS[i][1] * (b.maxy - b.miny));
    handles[8]->setPos(b.minx + 0.5 * (b.maxx - b.minx), b.maxy);
}

void MainWindow::update_handles() {
    const Selection sel = _sel_bbox();
    const bool show = sel.box.has_value() && !jobs->running();
    if (show) _place_handles(*sel.box);
    for (QGraphicsItem* h : handles) h->setVisible(show);
    if (!dim_label) return;
    if (sel.items.empty()) {
        dim_label->setText("  Izbrano: -  ");
    } else {
        QString text = sel.items.size() == 1 ? QString::fromStdString(sel.items.front()->obj.name)
                                             : QString("%1 objekti").arg(sel.items.size());
        if (text.size() > 28) text = text.left(26) + "...";
        dim_label->setText("  " + text + "  ");
    }
    for (auto it = top_spins.cbegin(); it != top_spins.cend(); ++it) {
        QDoubleSpinBox* src = it.key();
        QDoubleSpinBox* bar = it.value();
        double v = src->value();
        // The panel shows the first object, the bar the joint box: objects spanning x 10 to 30 and
        // 50 to 80 give X 10 and Sirina 70.
        if (sel.items.size() > 1) {
            const Box& b = *sel.box;
            v = src == _objp->sp_x ? b.minx : src == _objp->sp_y ? b.miny : src == _objp->sp_w ? b.maxx - b.minx : b.maxy - b.miny;
        }
        // Unblocked, setValue would enter top_changed, which for several objects pushes an undo
        // step and changes them.
        const bool was = bar->blockSignals(true);
        bar->setValue(v);
        bar->blockSignals(was);
        bar->setEnabled(!sel.items.empty());
    }
}

// ---- fields ----

void MainWindow::apply_prop(QDoubleSpinBox* f) {
    if (_updating || !f) return;
    ObjItem* item = selected_item();
    if (!item) return;
    CutObject& o = item->obj;
    const double v = f->value();
    if (f == _objp->sp_x) {
        o.x = v;
    } else if (f == _objp->sp_y) {
        o.y = v;
    } else if (f == _objp->sp_rot) {
        o.rot = v;  // x and y stay: the lower left corner of the box holds
    } else if (f == _objp->sp_w || f == _objp->sp_h) {
        const auto [w, h] = o.size();
        const double cur = f == _objp->sp_w ? w : h;
        // A size of zero, such as the height of a level line, cannot be scaled to another value,
        // so the edit is dropped and sync_props puts the real size back in the field.
        if (cur > 1e-9) {
            const double r = v / cur;
            // The factor that lies along the world axis being set, the other one when locked.
            const bool along_sx = (f == _objp->sp_w) != quarter_turned(o);
            // At 90 degrees a Sirina changed from 40 to 60 gives r = 1.5 and multiplies sy, since
            // the object's Y then lies along the world's X. Multiplying by a positive r also keeps
            // the negative factor of a mirrored object.
            double& mine = along_sx ? o.sx : o.sy;
            double& other = along_sx ? o.sy : o.sx;
            mine *= r;
            if (_objp->cb_lock->isChecked()) other *= r;
        }
    } else {
        return;
    }
    item->rebuild();
    sync_props();
    schedule_preview();
}

void MainWindow::top_changed(QDoubleSpinBox* field, double value) {
    const Selection sel = _sel_bbox();
    if (sel.items.empty()) return;
    if (sel.items.size() == 1) {
        field->setValue(value);  // runs apply_prop through the panel
        return;
    }
    const Box& b = *sel.box;
    const double W = b.maxx - b.minx, H = b.maxy - b.miny;
    _doc.push_undo();
    double fx = 1, fy = 1, dx = 0, dy = 0;
    const bool lock = _objp->cb_lock->isChecked();
    if (field == _objp->sp_x) {
        dx = value - b.minx;
    } else if (field == _objp->sp_y) {
        // One field changes per call: a position edit leaves the factors at 1, a size edit leaves
        // the shifts at 0. A selection with no extent along the edited axis keeps factor 1, which
        // avoids a division by zero.
        dy = value - b.miny;
    } else if (field == _objp->sp_w && W > 1e-6) {
        fx = value / W;
        if (lock) fy = fx;
    } else if (field == _objp->sp_h && H > 1e-6) {
        fy = value / H;
        if (lock) fx = fy;
    }
    for (ObjItem* it : sel.items) {
        CutObject& o = it->obj;
        // The sine passes 0.7 at about 44.4 degrees; from there to about 135.6 the object's X
        // counts as lying along the world's Y and takes fy.
        const bool q = quarter_turned(o);
        o.sx *= q ? fy : fx;
        o.sy *= q ? fx : fy;
        // Scales the distance from the joint box's left edge, so that edge holds: with minx 10 and
        // a width going from 40 to 60, an object at x 30 moves to 10 + 20 * 1.5 = 40.
        o.x = b.minx + (o.x - b.minx) * fx + dx;
        o.y = b.miny + (o.y - b.miny) * fy + dy;
        it->rebuild();
    }
    sync_props();
    schedule_preview();
}

// ---- handle drags ----

void MainWindow::handle_press(int idx, QPointF pos) {
    const Selection sel = _sel_bbox();
    if (!sel.box) return;
    const Box b = *sel.box;
    // A selection shrunk to a point has no size to scale, so no drag starts and no undo step is
    // made.
    if (b.maxx - b.minx < 1e-6 && b.maxy - b.miny < 1e-6) return;
    // Pushed once at the press, so the whole drag is one undo step.
    _doc.push_undo();
    if (idx == RotHandle::IDX) {
        RotateDrag d;
        d.cx = 0.5 * (b.minx + b.maxx);
        d.cy = 0.5 * (b.miny + b.maxy);
        d.a0 = std::atan2(pos.y() - d.cy, pos.x() - d.cx);
        d.items = sel.items;
        for (const ObjItem* it : sel.items) d.start.push_back(it->obj);
        _hdrag = std::move(d);
    } else {
        ResizeDrag d;
        d.box = b;
        // Each move is worked out from these start values, not from the last move, so rounding
        // does not add up and returning the pointer restores the start size.
        for (ObjItem* it : sel.items) d.start.push_back({it, it->obj.x, it->obj.y, it->obj.sx, it->obj.sy});
        _hdrag = std::move(d);
    }
}

void MainWindow::handle_move(int idx, QPointF pos, bool snap) {
    if (auto* r = std::get_if<RotateDrag>(&_hdrag)) {
        // The turn is measured from the press: pressed at 10 degrees with the pointer now at 52,
        // it is 42, which snapping makes 45.
        double ang = (std::atan2(pos.y() - r->cy, pos.x() - r->cx) - r->a0) / DEG;
        // nearbyint rounds halves to the even neighbour; steps count from the press.
        ang = snap ? 15.0 * std::nearbyint(ang / 15.0) : std::nearbyint(ang);
        for (std::size_t i = 0; i < r->items.size(); ++i) {
            _rotate_obj(r->items[i]->obj, r->start[i], ang, r->cx, r->cy);
            r->items[i]->rebuild();
        }
        sync_props();
        // atan2 jumps at 180 degrees, so a drag from 170 to -170 gives -340; this shows it as 20.
        const double a = floor_mod(ang + 180.0, 360.0) - 180.0;
        statusBar()->showMessage(QString("Rotacija: %1°").arg(a, 0, 'f', 0));
        return;
    }
    auto* d = std::get_if<ResizeDrag>(&_hdrag);
    if (!d || idx < 0 || idx >= 8) return;
    const double u = SPOTS[static_cast<std::size_t>(idx)][0], v = SPOTS[static_cast<std::size_t>(idx)][1];
    const Box& b = d->box;
    const double W = b.maxx - b.minx, H = b.maxy - b.miny;
    // The anchor is the side opposite the handle. On a box from x 10 to 50, the left handle
    // dragged to 30 gives |30 - 50| / 40 = 0.5 with x 50 fixed. For a middle spot the anchor does
    // not matter, as the factor stays 1.
    const double ax = u == 0.0 ? b.maxx : b.minx;
    const double ay = v == 0.0 ? b.maxy : b.miny;
    double fx = 1, fy = 1;
    // The dragged size is the pointer's distance from the anchor, at least 1 mm, so dragging
    // past the anchor grows the selection again and never mirrors it.
    if (u != 0.5 && W > 1e-6) fx = std::max(std::abs(pos.x() - ax), 1.0) / W;
    if (v != 0.5 && H > 1e-6) fy = std::max(std::abs(pos.y() - ay), 1.0) / H;
    // With locked proportions a corner takes the larger factor for both axes, so 1.5 and 1.2
    // become 1.5; side handles still stretch one axis.
    if (u != 0.5 && v != 0.5 && _objp->cb_lock->isChecked()) fx = fy = std::max(fx, fy);
    for (const ResizeDrag::Start& s : d->start) {
        CutObject& o = s.item->obj;
        const bool q = quarter_turned(o);
        o.sx = s.sx * (q ? fy : fx);
        o.sy = s.sy * (q ? fx : fy);
        o.x = ax + (s.x - ax) * fx;
        o.y = ay + (s.y - ay) * fy;
        s.item->rebuild();
    }
    sync_props();
    statusBar()->showMessage(QString("Golemina: %1 x %2 mm").arg(W * fx, 0, 'f', 1).arg(H * fy, 0, 'f', 1));
}

void MainWindow::handle_release() {
    if (std::holds_alternative<std::monostate>(_hdrag)) return;
    // A turn can swing objects past the left or bottom edge. They are brought back once, at the
    // end, and before _hdrag is cleared, because r points into it.
    if (const auto* r = std::get_if<RotateDrag>(&_hdrag)) _keep_inside(r->items);
    _hdrag = std::monostate{};
    sync_props();
    schedule_preview();
}

// ---- rotate, keep inside, mirror ----

void MainWindow::_rotate_obj(CutObject& o, const CutObject& s, double ang, double cx, double cy) {
    // Changing rot alone would hold the box's corner, not the centre. So the centre of the base
    // box is followed: p is where the start state puts it, (nx, ny) where the turn must bring it,
    // and q where the new angle puts it with the old x and y. The gap between the last two is
    // added to x and y.
    const Box bb = bbox(s.base);
    const Polylines c{{Point{0.5 * (bb.minx + bb.maxx), 0.5 * (bb.miny + bb.maxy)}}};
    const Point p = s.base_to_world(c)[0][0];
    const double a = ang * DEG, ca = std::cos(a), sa = std::sin(a);
    // A centre at (20, 10) turned by 90 degrees about (10, 10) goes to (10, 20).
    const double nx = cx + (p.x - cx) * ca - (p.y - cy) * sa;
    const double ny = cy + (p.x - cx) * sa + (p.y - cy) * ca;
    o.rot = floor_mod(s.rot + ang + 180.0, 360.0) - 180.0;
    o.x = s.x;
    o.y = s.y;
    const Point q = o.base_to_world(c)[0][0];
    o.x += nx - q.x;
    o.y += ny - q.y;
}

void MainWindow::rotate_selected(double angle) {
    const Selection sel = _sel_bbox();
    if (!sel.box) return;
    _doc.push_undo();
    // All objects turn about the centre of the joint box, so they keep their arrangement.
    const double cx = 0.5 * (sel.box->minx + sel.box->maxx), cy = 0.5 * (sel.box->miny + sel.box->maxy);
    for (ObjItem* it : sel.items) {
        const CutObject start = it->obj;
        _rotate_obj(it->obj, start, angle, cx, cy);
        it->rebuild();
    }
    _keep_inside(sel.items);
    sync_props();
    schedule_preview();
}

void MainWindow::_keep_inside(const std::vector<ObjItem*>& list) {
    Polylines all;
    for (const ObjItem* it : list) {
        Polylines w = it->obj.world();
        all.insert(all.end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
    }
    // One shift is taken from the joint box and given to every object, which keeps their
    // distances: a minx of -3 with a miny of 5 moves them all by 3 in x and 0 in y.
    const Box b = bbox(all);
    // Only the left and bottom edges are guarded: beyond them the machine cannot go.
    const double dx = std::max(0.0, -b.minx), dy = std::max(0.0, -b.miny);
    if (dx == 0.0 && dy == 0.0) return;
    for (ObjItem* it : list) {
        it->obj.x += dx;
        it->obj.y += dy;
        it->rebuild();
    }
}

void MainWindow::mirror_selected(bool vertical) {
    // Mirrors the first selected object, unlike rotate_selected, which works on the whole
    // selection.
    ObjItem* item = selected_item();
    if (!item) return;
    _doc.push_undo();
    // Along the object's own axes, before its rotation; x and y stay, so it flips in place.
    if (vertical)
        item->obj.sy = -item->obj.sy;
    else
        item->obj.sx = -item->obj.sx;
    item->rebuild();
    sync_props();
    schedule_preview();
}

}  // namespace kv
