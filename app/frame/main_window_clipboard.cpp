// Copy, cut, paste and duplicate. The clipboard is the system's, carrying the object records
// as JSON under CLIP_MIME, so objects travel between running instances of the program.
#include "main_window.h"

#include "canvas.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QMimeData>
#include <QStatusBar>

namespace kv {

bool MainWindow::copy_selected() {
    const std::vector<ObjItem*> sel = selected_items();
    if (sel.empty()) return false;
    _pull_selection();
    const std::string payload = _doc.copy_payload();
    QStringList names;
    for (const ObjItem* it : sel) names << QString::fromStdString(it->obj.name);
    auto* data = new QMimeData;
    data->setData(Document::CLIP_MIME, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    data->setText(names.join(", "));
    QApplication::clipboard()->setMimeData(data);
    statusBar()->showMessage(QString("Kopirani %1 objekti.").arg(sel.size()), 3000);
    return true;
}

void MainWindow::cut_selected() {
    if (copy_selected()) delete_selected();
}

void MainWindow::paste() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(Document::CLIP_MIME)) {
        statusBar()->showMessage("Nema kopirani objekti.", 3000);
        return;
    }
    const QByteArray bytes = data->data(Document::CLIP_MIME);
    std::vector<CutObject> objs;
    try {
        objs = Document::parse_payload(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        return;  // someone else's bytes under our format: nothing to paste, nothing to say
    }
    const double offset = _doc.next_paste_offset();
    _doc.paste_objects(std::move(objs), offset);
    sync_props();
    schedule_preview();
}

void MainWindow::duplicate_selected() {
    _pull_selection();
    if (!_doc.duplicate_selected()) return;
    sync_props();
    schedule_preview();
}

void MainWindow::_pull_selection() {
    // While the views catch up with an insertion or removal, rows and items do not match.
    if (items.size() != _doc.size()) return;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i]->isSelected()) rows.push_back(i);
    _doc.select(std::move(rows), true);
}

}  // namespace kv
