// Copy, cut, paste and duplicate. The clipboard is the system's, carrying the object records
// as JSON under CLIP_MIME, so objects travel between running instances of the program.
#include "main_window.h"

#include "canvas.h"
#include "json_text.h"
#include "object_record.h"
#include "project_file.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QMimeData>
#include <QStatusBar>

namespace kv {

bool MainWindow::copy_selected() {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.empty()) return false;
    std::string payload = "[";
    QStringList names;
    for (std::size_t i = 0; i < sel.size(); ++i) {
        if (i) payload += ", ";
        write_record(payload, sel[i]->obj, {false, true});
        names << QString::fromStdString(sel[i]->obj.name);
    }
    payload += ']';
    auto* data = new QMimeData;
    data->setData(CLIP_MIME, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    data->setText(names.join(", "));
    QApplication::clipboard()->setMimeData(data);
    paste_count = 0;
    statusBar()->showMessage(QString("Kopirani %1 objekti.").arg(sel.size()), 3000);
    return true;
}

void MainWindow::cut_selected() {
    if (copy_selected()) delete_selected();
}

void MainWindow::paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(CLIP_MIME)) {
        statusBar()->showMessage("Nema kopirani objekti.", 3000);
        return;
    }
    const QByteArray bytes = data->data(CLIP_MIME);
    std::vector<CutObject> objs;
    try {
        objs = parse_records(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        return;  // someone else's bytes under our format: nothing to paste, nothing to say
    }
    ++paste_count;
    _paste_objects(std::move(objs), 10.0 * paste_count);
}

void MainWindow::duplicate_selected() {
    std::vector<CutObject> objs;
    for (const ObjItem* it : selected_items()) objs.push_back(it->obj);
    if (objs.empty()) return;
    _paste_objects(std::move(objs), 10.0);
}

void MainWindow::_paste_objects(std::vector<CutObject> objs, double offset) {
    push_undo();
    const std::size_t first = items.size();
    for (CutObject& o : objs) {
        o.x += offset;
        o.y += offset;
        _add_object(std::move(o));
    }
    canvas->scene()->clearSelection();
    for (std::size_t i = first; i < items.size(); ++i) items[i]->setSelected(true);
    sync_props();
    schedule_preview();
}

}  // namespace kv
