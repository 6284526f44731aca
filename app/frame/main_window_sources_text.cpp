// Adding and editing text objects through the text dialog, and the names text objects get.
#include "main_window.h"

#include "objects_panel.h"

#include "doc_edits.h"
#include "text_dialog.h"
#include "text_tool.h"

#include <QChar>
#include <QListWidget>

#include <algorithm>

namespace kv {

// Creates text objects and reopens them for editing; each keeps its dialog parameters in obj.text,
// which edit_text needs to fill the dialog again. The parameters last used for a new text are
// stored too, and unreadable ones give way to an empty object.
void MainWindow::add_text() {
    Params last = Params::object();
    if (settings.contains("last_text")) {
        last = parse_json_or_discarded(settings.value("last_text").toString().toStdString());
        if (last.is_discarded() || !last.is_object()) last = Params::object();
    }
    TextDialog dlg(this, last);
    if (dlg.exec() != QDialog::Accepted || dlg.polys.empty()) return;
    const TextParams p = dlg.params();
    settings.setValue("last_text", QString::fromStdString(p.dump(-1, ' ', true)));
    CutObject obj(text_name(p), dlg.polys);
    obj.text = p;
    place_new(obj);
    add_object(std::move(obj));
}

void MainWindow::edit_text(ObjItem* item) {
    if (!item || !item->obj.text) return;
    TextDialog dlg(this, *item->obj.text);
    if (dlg.exec() != QDialog::Accepted || dlg.polys.empty()) return;
    // Recorded after the dialog is accepted and before the first change, so a cancelled edit
    // leaves no undo step.
    _doc.push_undo();
    CutObject& o = item->obj;
    o.base = CutObject("", dlg.polys).base;
    o.text = dlg.params();
    o.name = text_name(*o.text);
    // For example, sx of -2.5 becomes -1 and 0.4 becomes 1.
    o.sx = o.sx < 0 ? -1.0 : 1.0;  // the stretch goes, a mirror stays
    o.sy = o.sy < 0 ? -1.0 : 1.0;
    item->rebuild();
    // The list rows follow the order of items, so the index found here is also the row.
    const auto pos = std::find(items.begin(), items.end(), item);
    if (pos != items.end()) {
        if (QListWidgetItem* row = _objp->obj_list->item(static_cast<int>(pos - items.begin())))
            row->setText(QString::fromStdString(o.name));
    }
    sync_props();
    schedule_preview();
}

}  // namespace kv
