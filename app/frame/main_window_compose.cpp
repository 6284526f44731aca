// Weld ("Spoi"), compose on a base bar ("Poredi + postament...") and split ("Podeli"): the
// commands that unite objects into one and break them apart again, with the parts memory that
// lets a weld or a composition be split back into the objects it was made of.
#include "main_window.h"

#include "objects_panel.h"

#include "app_constants.h"
#include "canvas.h"
#include "compose_dialog.h"
#include "doc_edits.h"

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

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

void inform(QWidget* parent, const QString& text) { QMessageBox::information(parent, qs(APP_NAME), text); }

// The wait cursor for the length of a command that may take a moment.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so an inner BusyCursor may live inside an outer one;
    // each set needs its own restore, which the destructor gives on early returns and exceptions
    // too.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and pop an override that belongs to someone
    // else.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The rows of the given items in the document.
std::vector<std::size_t> rows_of(const Document& doc, const std::vector<ObjItem*>& sel) {
    // Row k belongs to sel[k]. The items must still be in the document when this runs, since a row
    // is found by the address of the item's object.
    std::vector<std::size_t> rows;
    for (const ObjItem* it : sel) rows.push_back(doc.row_of(&it->obj));
    return rows;
}

// These are borrowed pointers into the items' objects; they are good only until the items are
// removed.
std::vector<const CutObject*> objects_of(const std::vector<ObjItem*>& sel) {
    std::vector<const CutObject*> out;
    for (const ObjItem* it : sel) out.push_back(&it->obj);
    return out;
}

// Takes the rows out with the scene's selection signal held back: the new object's selection
// right after refreshes everything once, instead of once per removed item.
void remove_quietly(MainWindow& w, const std::vector<std::size_t>& rows) {
    // blockSignals returns the former state, and putting that back instead of false keeps a block
    // that a caller had already set.
    const bool blocked = w.canvas->scene()->blockSignals(true);
    w.doc().remove(rows);
    w.canvas->scene()->blockSignals(blocked);
}

}  // namespace

// ---- wiring ----

void MainWindow::_connect_compose_commands() {
    for (QPushButton* b : {_objp->b_weld, _objp->b_split, _objp->b_compose}) _objp->command_ready(b);
    connect(_objp->b_weld, &QPushButton::clicked, this, &MainWindow::weld_selected);
    connect(_objp->b_compose, &QPushButton::clicked, this, &MainWindow::compose_selected);
    connect(_objp, &ObjectsPanel::split_menu_opening, this, &MainWindow::_update_split_menu);
    connect(_objp, &ObjectsPanel::split_requested, this, &MainWindow::split_selected);
}

void MainWindow::_update_split_menu() {
    // With several objects selected, the first in row order decides whether the menu is set up for
    // text; with none selected it is set up as for a non-text object.
    const ObjItem* it = selected_item();
    _objp->update_split_menu(it && it->obj.text.has_value());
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
    Welded u;
    try {
        // The union is built from const pointers before the document is touched, so a throw leaves
        // the objects, the selection and the undo stack as they were.
        u = weld_objects(objects_of(sel));
    } catch (const std::exception& e) {
        QMessageBox::warning(this, qs(APP_NAME), QString("Objektite ne mozat da se spojat:\n%1").arg(e.what()));
        return;
    }
    // An empty union ends the command before push_undo, so no undo step is left behind for a weld
    // that did nothing.
    if (u.obj.base.empty()) return;
    _doc.push_undo();
    _hdrag = std::monostate{};
    // The rows are worked out before the removal starts. Afterwards the pointers in sel are dead,
    // because _on_removing deletes the items.
    remove_quietly(*this, rows_of(_doc, sel));
    // _add_object and not add_object: the undo step is already taken, and a second one would make
    // the user undo twice for one weld.
    _add_object(std::move(u.obj));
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
    // Only the options are handed on; _compose reads the selection again and checks its size
    // itself, so it can also be called without the dialog.
    _compose({dlg.sp_gap->value(), dlg.cb_base->isChecked(), dlg.sp_bh->value(), dlg.sp_bo->value(),
              dlg.sp_bm->value()});
}

void MainWindow::_compose(const ComposeOptions& c) {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.size() < 2) return;
    BusyCursor busy;
    // The row is laid out on copies first, so that a refusal or a failure changes nothing.
    Composed r;
    try {
        r = compose_objects(objects_of(sel), c);
    } catch (const std::exception& ex) {
        QMessageBox::warning(this, qs(APP_NAME), QString("Objektite ne mozat da se spojat:\n%1").arg(ex.what()));
        return;
    }
    // This refusal comes back as a status, not an exception, and is handled before push_undo, so
    // the document stays untouched.
    if (r.status == Composed::bar_without_width) {
        inform(this, QString("Gredata nema sirina: dodatokot levo/desno (%1 mm) ja skratuva do nula.\nZgolemi go "
                             "dodatokot ili iskluci go postamentot.")
                         .arg(c.bm, 0, 'f', 1));
        return;
    }
    _doc.push_undo();
    _hdrag = std::monostate{};
    // Without a united object the originals stay in the document and only get new contents, so
    // items, list rows and selection all survive.
    if (!r.united) {
        for (std::size_t k = 0; k < r.order.size(); ++k) {
            // order[k] is the index in sel of the object that row[k] replaces. With order {2, 0,
            // 1}, row[0] goes to sel[2], row[1] to sel[0] and row[2] to sel[1].
            ObjItem* it = sel[r.order[k]];
            it->obj = std::move(r.row[k]);
            it->rebuild();
        }
        // Neither the row count nor the selection changed, so no document signal refreshes the
        // window here; it has to be asked for.
        sync_props();
        schedule_preview();
        return;
    }
    remove_quietly(*this, rows_of(_doc, sel));
    _add_object(std::move(*r.united));
    if (r.pieces > 1) {
        statusBar()->showMessage(
            QString("Vnimanie: rezultatot ima %1 odvoeni parcinja - zgolemi go preklopot so gredata.").arg(r.pieces),
            10000);
        log(QString("Poreduvanje: %1 odvoeni parcinja (nekoj objekt ne ja dopira gredata).").arg(r.pieces));
    } else {
        statusBar()->showMessage("Poredeno i spoeno so postament vo edno parce.", 5000);
    }
}

// ---- split ----

void MainWindow::split_selected(const std::string& kind) {
    ObjItem* item = selected_item();
    if (!item) return;
    // A reference into the item's object, used again after the message boxes to find the row, and
    // dead once that row is removed.
    const CutObject& o = item->obj;
    SplitResult r;
    {
        // The inner block ends the wait cursor before the switch below opens its message boxes.
        BusyCursor busy;
        statusBar()->showMessage("Delenje...");
        statusBar()->repaint();  // the split runs before the event loop could paint it
        try {
            r = split_object(o, kind);
        } catch (const std::exception& e) {
            statusBar()->clearMessage();
            QMessageBox::warning(this, qs(APP_NAME), QString("Objektot ne moze da se podeli:\n%1").arg(e.what()));
            return;
        }
        statusBar()->clearMessage();
    }
    // Every status but ok returns from here, before push_undo, so a refused split changes nothing.
    switch (r.status) {
    case SplitResult::not_text:
        inform(this, "Ovoj objekt ne e tekst, pa nema redovi / zborovi / bukvi.\nProbaj 'Podeli -> Na delovi "
                     "(posebni parcinja)'.");
        return;
    case SplitResult::too_many_letters:
        inform(this, QString("Delenjeto bi dalo %1 objekti, a najmnogu se %2.\nPodeli go tekstot prvo na redovi "
                             "ili zborovi, pa delovite ponatamu.")
                         .arg(r.count)
                         .arg(MAX_SPLIT_PARTS));
        return;
    case SplitResult::one_part:
        inform(this, "Objektot ima samo eden del, nema sto da se podeli.");
        return;
    case SplitResult::too_many_parts:
        inform(this, QString("Delenjeto bi dalo %1 objekti, a najmnogu se %2.").arg(r.count).arg(MAX_SPLIT_PARTS));
        return;
    case SplitResult::ok:
        break;
    }
    if (r.bar_dropped)
        log("Pri delenje postamentot se otstranuva. Za greda pod sekoj del, vkluci ja so 'Uredi tekst' ili 'Poredi + "
            "postament'.");

    BusyCursor busy;
    const QString base_name = QString::fromStdString(o.name);  // the item goes before its parts come
    _doc.push_undo();
    _hdrag = std::monostate{};
    QGraphicsScene* scene = canvas->scene();
    // One selection change at the end instead of one per new object.
    const bool blocked = scene->blockSignals(true);
    // From here on item and o dangle: the removal deletes the canvas item through _on_removing.
    _doc.remove({_doc.row_of(&o)});
    // Taken after the removal, so it is the row of the first part. Splitting one of 5 objects into
    // 3 leaves 4, so first is 4 and the parts get rows 4, 5 and 6.
    const std::size_t first = _doc.size();
    for (CutObject& obj : r.objects) _doc.append(std::move(obj));
    std::vector<std::size_t> rows;
    for (std::size_t i = first; i < _doc.size(); ++i) rows.push_back(i);
    _doc.select(std::move(rows));
    scene->blockSignals(blocked);
    // _on_doc_selection found the scene's signals blocked and left this refresh to the caller. It
    // must follow the unblocking and comes once for all the parts.
    on_scene_selection();
    log(QString("%1 e podelen na %2 delovi.").arg(base_name).arg(r.count));
    sync_props();
    schedule_preview();
}

}  // namespace kv
