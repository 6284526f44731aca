// The document's own bookkeeping: opening drawings, the selected items, putting objects in
// and taking them out (item, scene, list row and items always together), the undo stack,
// delete, select all, and the names of text objects.
#include "main_window.h"

#include "cut_job.h"

#include "app_constants.h"
#include "canvas.h"
#include "import.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMessageBox>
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

ObjItem* MainWindow::_append_item(CutObject obj) {
    const QString name = QString::fromStdString(obj.name);
    auto* item = new ObjItem(
        std::move(obj), [this](ObjItem* i) { on_item_moved(i); }, [this](ObjItem* i) { edit_text(i); });
    canvas->scene()->addItem(item);
    items.push_back(item);
    const bool was = _updating;
    _updating = true;
    obj_list->addItem(name);
    _updating = was;
    return item;
}

void MainWindow::place_new(CutObject& obj) const {
    // The same placement as kolvena-cli's, so both cut a newly opened drawing alike.
    kv::place_new(obj, sp_aw->value(), sp_ah->value());
}

void MainWindow::add_object(CutObject obj) {
    push_undo();
    _add_object(std::move(obj));
}

void MainWindow::_add_object(CutObject obj) {
    ObjItem* item = _append_item(std::move(obj));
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
    for (CutObject& o : snap) _append_item(std::move(o));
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

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The image extensions of the trace dialog, in its order.
const QStringList IMAGE_EXT = {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp"};

QString patterns(const QStringList& ext) {
    QStringList out;
    for (const QString& e : ext) out << "*." + e;
    return out.join(' ');
}

std::string local_path(const QString& path) {
#ifdef _WIN32
    // The readers take a narrow name; names outside the ANSI code page are theirs to widen.
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

}  // namespace

void MainWindow::open_files() {
    const QString images = patterns(IMAGE_EXT);
    const QString filter = "Crtezi i sliki (*.svg *.dxf " + images + ");;Crtezi (*.svg *.dxf);;Sliki (" + images +
                           ");;Site fajlovi (*.*)";
    const QStringList paths = QFileDialog::getOpenFileNames(this, "Otvori crtez ili slika",
                                                            settings.value("last_dir", QString()).toString(), filter);
    _open_paths(paths);
}

void MainWindow::_open_paths(const QStringList& paths) {
    const QString title = qs(APP_NAME);
    for (const QString& path : paths) {
        settings.setValue("last_dir", QFileInfo(path).absolutePath());
        if (IMAGE_EXT.contains(QFileInfo(path).suffix().toLower())) {
            _open_image(path);
            continue;
        }
        Polylines polys;
        int dropped = 0;
        try {
            Drawing drawing = load_drawing(local_path(path));
            polys = std::move(drawing.contours);
            dropped = drawing.dropped;
        } catch (const std::exception& e) {
            QMessageBox::warning(this, title, "Ne mozam da go otvoram fajlot:\n" + path + "\n\n" + QString::fromUtf8(e.what()));
            continue;
        }
        if (polys.empty()) {
            QMessageBox::warning(this, title,
                                 "Vo fajlot nema linii za secenje:\n" + path +
                                     "\n\nAko ima tekst, pretvori go vo pateki (vo Inkscape: Path > Object to Path).");
            continue;
        }
        const QString name = QFileInfo(path).fileName();
        CutObject obj(name.toStdString(), std::move(polys));
        place_new(obj);
        const auto [w, h] = obj.size();
        const auto n = static_cast<qsizetype>(obj.base.size());
        add_object(std::move(obj));
        log(QString("Vneseno: %1  (%2 x %3 mm, %4 konturi)").arg(name).arg(w, 0, 'f', 1).arg(h, 0, 'f', 1).arg(n));
        if (dropped > 0)
            log(QString("  Ignorirani %1 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go "
                        "presece materijalot.")
                    .arg(dropped));
    }
}

}  // namespace kv
