// The document's own bookkeeping: opening drawings, the selected items, putting objects in
// and taking them out (item, scene, list row and items always together), the undo stack,
// delete, select all, and the names of text objects.
#include "main_window.h"

#include "objects_panel.h"

#include "cut_panel.h"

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

// The result follows the order of items, which is the document's row order, not the order in which
// the user clicked. The pointers last only until their rows are removed or the document is reset.
std::vector<ObjItem*> MainWindow::selected_items() const {
    std::vector<ObjItem*> out;
    for (ObjItem* it : items)
        if (it->isSelected()) out.push_back(it);
    return out;
}

// With several items selected this gives the one in the lowest row; nullptr means nothing is
// selected.
ObjItem* MainWindow::selected_item() const {
    for (ObjItem* it : items)
        if (it->isSelected()) return it;
    return nullptr;
}

// ---- the views of the document: canvas items and list rows follow its signals ----

void MainWindow::_connect_views() {
    // These connections keep one rule: items[i], list row i and _doc.at(i) stand for the same
    // object. Code that adds or removes objects goes through the document and leaves items and the
    // list to these handlers.
    connect(&_doc, &Document::added, this, &MainWindow::_on_added);
    connect(&_doc, &Document::removing, this, &MainWindow::_on_removing);
    // Emptied from the back, so no remaining row shifts; _on_removing shortens items by one each
    // time, which ends the loop.
    connect(&_doc, &Document::resetting, this, [this] {
        while (!items.empty()) _on_removing(items.size() - 1);
    });
    connect(&_doc, &Document::reset, this, [this] {
        for (std::size_t i = 0; i < _doc.size(); ++i) _on_added(i);
    });
    connect(&_doc, &Document::selection_changed, this, &MainWindow::_on_doc_selection);
}

void MainWindow::_on_added(std::size_t row) {
    CutObject& obj = _doc.at(row);
    // The item is given the document's own object, not a copy; the address of its obj is what
    // row_of later uses to find the row.
    auto* item = new ObjItem(
        obj, [this](ObjItem* i) { on_item_moved(i); }, [this](ObjItem* i) { edit_text(i); });
    canvas->scene()->addItem(item);
    items.insert(items.begin() + static_cast<long>(row), item);
    // The former value is put back rather than false, so a caller that is itself in the middle of
    // an update stays marked as such.
    const bool was = _updating;
    _updating = true;
    _objp->obj_list->insertItem(static_cast<int>(row), QString::fromStdString(obj.name));
    _updating = was;
}

void MainWindow::_on_removing(std::size_t row) {
    // A row with no item is ignored, so the erase below can't run past the end.
    if (row >= items.size()) return;
    ObjItem* item = items[row];
    // Taken out of items first, so a selection handler that runs while the scene lets go of the
    // item no longer finds it through selected_items.
    items.erase(items.begin() + static_cast<long>(row));
    {
        // Taking the current row out moves the list's current row; that is not a user choice.
        const bool was = _updating;
        _updating = true;
        // takeItem hands the row over to the caller, so it must be deleted here.
        delete _objp->obj_list->takeItem(static_cast<int>(row));
        _updating = was;
    }
    // removeItem gives ownership back to the caller, hence the delete after it. It may also emit
    // selectionChanged if the item was selected, which is why bulk removals block the scene's
    // signals.
    canvas->scene()->removeItem(item);
    delete item;
}

void MainWindow::_on_doc_selection() {
    QGraphicsScene* scene = canvas->scene();
    // A caller that holds the scene's signals back refreshes the window itself when done.
    const bool quiet = scene->signalsBlocked();
    const bool blocked = scene->blockSignals(true);
    // The document decides and the canvas follows. The signals are blocked meanwhile, otherwise
    // each setSelected could report a half-applied selection.
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->setSelected(_doc.is_selected(i));
    scene->blockSignals(blocked);
    if (!quiet) on_scene_selection();
}

ObjItem* MainWindow::_append_item(CutObject obj) {
    _doc.append(std::move(obj));
    // Relies on the added signal having run _on_added before append returns, which puts the new
    // item last.
    return items.back();
}

void MainWindow::place_new(CutObject& obj) const {
    // The same placement as kolvena-cli's, so both cut a newly opened drawing alike.
    kv::place_new(obj, _cutp->sp_aw->value(), _cutp->sp_ah->value());
}

// For an insertion that is a whole command by itself: it takes the undo step first. A command that
// has already pushed one calls _add_object instead.
void MainWindow::add_object(CutObject obj) {
    _doc.push_undo();
    _add_object(std::move(obj));
}

void MainWindow::_add_object(CutObject obj) {
    _doc.append(std::move(obj));
    // The new object is in the last row and becomes the whole selection.
    _doc.select({_doc.size() - 1});
    schedule_preview();
}

void MainWindow::_remove_item(ObjItem* item) { _doc.remove({_doc.row_of(&item->obj)}); }

void MainWindow::undo() {
    // A handle drag in progress is dropped before the objects change under it, even if there turns
    // out to be nothing to undo.
    _hdrag = std::monostate{};
    if (!_doc.undo()) {
        statusBar()->showMessage("Nema sto da se vrati.", 3000);
        return;
    }
    sync_props();
    schedule_preview();
    statusBar()->showMessage("Vrateno.", 3000);
}

void MainWindow::delete_selected() {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.empty()) return;
    _doc.push_undo();
    _hdrag = std::monostate{};
    // All rows are collected first and removed in one call. Removing one at a time would shift the
    // later ones: after row 1 goes, the object from row 3 is in row 2.
    std::vector<std::size_t> rows;
    for (const ObjItem* it : sel) rows.push_back(_doc.row_of(&it->obj));
    _doc.remove(std::move(rows));
    sync_props();
    schedule_preview();
}

void MainWindow::select_all() { _doc.select_all(); }

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The image extensions of the trace dialog, in its order.
const QStringList IMAGE_EXT = {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff", "webp"};

// Builds the form a Qt file filter expects: {"png", "jpg"} gives "*.png *.jpg".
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
    // A cancelled dialog returns an empty list, and the loop in _open_paths then does nothing.
    _open_paths(paths);
}

void MainWindow::_open_paths(const QStringList& paths) {
    const QString title = qs(APP_NAME);
    for (const QString& path : paths) {
        // Stored before the file is read, so the folder is remembered even when loading fails.
        settings.setValue("last_dir", QFileInfo(path).absolutePath());
        if (IMAGE_EXT.contains(QFileInfo(path).suffix().toLower())) {
            _open_image(path);
            continue;
        }
        Polylines polys;
        int dropped = 0;
        try {
            // A file that can't be read is reported and skipped; the remaining paths are still
            // opened.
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
        // Size and contour count are read after placing, so the log shows the placed size, and
        // before the object is moved away below.
        const auto [w, h] = obj.size();
        const auto n = static_cast<qsizetype>(obj.base.size());
        // Each drawing gets its own undo step, so opening three files takes three undos to take
        // back.
        add_object(std::move(obj));
        log(QString("Vneseno: %1  (%2 x %3 mm, %4 konturi)").arg(name).arg(w, 0, 'f', 1).arg(h, 0, 'f', 1).arg(n));
        if (dropped > 0)
            log(QString("  Ignorirani %1 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi sece bez da go "
                        "presece materijalot.")
                    .arg(dropped));
    }
}

}  // namespace kv
