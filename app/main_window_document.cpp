// The document's own bookkeeping: the selected items, putting objects in and taking them
// out (item, scene, list row and items always together), the undo stack, delete, select all.
#include "main_window.h"

#include "canvas.h"

#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QListWidget>
#include <QStatusBar>

#include <algorithm>

namespace kv {

std::vector<ObjItem*> MainWindow::selected_items() const {
    std::vector<ObjItem*> out;
    for (ObjItem* it : items)
        if (it->isSelected()) out.push_back(it);
    return out;
}

ObjItem* MainWindow::selected_item() const {
    for (ObjItem* it : items)
        if (it->isSelected()) return it;
    return nullptr;
}

namespace {
// The item and its list row, appended at the end of the document; nothing is selected.
ObjItem* append_item(MainWindow& w, CutObject obj) {
    const QString name = QString::fromStdString(obj.name);
    auto* item = new ObjItem(
        std::move(obj), [&w](ObjItem* i) { w.on_item_moved(i); }, [&w](ObjItem* i) { w.edit_text(i); });
    w.canvas->scene()->addItem(item);
    w.items.push_back(item);
    const bool was = w._updating;
    w._updating = true;
    w.obj_list->addItem(name);
    w._updating = was;
    return item;
}
}  // namespace

void MainWindow::place_new(CutObject& obj) const {
    const auto [w, h] = obj.size();
    obj.x = (sp_aw->value() - w) / 2;
    obj.y = (sp_ah->value() - h) / 2;
}

void MainWindow::add_object(CutObject obj) {
    push_undo();
    _add_object(std::move(obj));
}

void MainWindow::_add_object(CutObject obj) {
    ObjItem* item = append_item(*this, std::move(obj));
    canvas->scene()->clearSelection();
    item->setSelected(true);
    schedule_preview();
}

void MainWindow::_remove_item(ObjItem* item) {
    const auto pos = std::find(items.begin(), items.end(), item);
    if (pos == items.end()) return;
    const int row = static_cast<int>(pos - items.begin());
    items.erase(pos);
    {
        // Taking the current row out moves the list's current row; that is not a user choice.
        const bool was = _updating;
        _updating = true;
        delete obj_list->takeItem(row);
        _updating = was;
    }
    canvas->scene()->removeItem(item);
    delete item;
}

void MainWindow::push_undo() {
    Snapshot snap;
    snap.reserve(items.size());
    for (const ObjItem* it : items) snap.push_back(it->obj);
    undo_stack.push_back(std::move(snap));
    if (undo_stack.size() > UNDO_DEPTH)
        undo_stack.erase(undo_stack.begin(), undo_stack.begin() + static_cast<long>(undo_stack.size() - UNDO_DEPTH));
}

void MainWindow::undo() {
    if (undo_stack.empty()) {
        statusBar()->showMessage("Nema sto da se vrati.", 3000);
        return;
    }
    Snapshot snap = std::move(undo_stack.back());
    undo_stack.pop_back();
    _hdrag = std::monostate{};
    while (!items.empty()) _remove_item(items.back());
    for (CutObject& o : snap) append_item(*this, std::move(o));
    sync_props();
    schedule_preview();
    statusBar()->showMessage("Vrateno.", 3000);
}

void MainWindow::delete_selected() {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.empty()) return;
    push_undo();
    _hdrag = std::monostate{};
    for (ObjItem* it : sel) _remove_item(it);
    sync_props();
    schedule_preview();
}

void MainWindow::select_all() {
    for (ObjItem* it : items) it->setSelected(true);
}

}  // namespace kv
