// The document's bookkeeping: objects in and out with their signals, the selection, the undo
// stack, the clipboard payload and the fingerprint behind the unsaved mark.
#include "document.h"

#include "object_record.h"

#include <algorithm>

namespace kv {

Document::Document(QObject* parent) : QObject(parent) {}
Document::~Document() = default;

std::size_t Document::row_of(const CutObject* obj) const {
    for (std::size_t i = 0; i < _objs.size(); ++i)
        if (_objs[i].get() == obj) return i;
    return _objs.size();
}

std::vector<CutObject> Document::objects() const {
    std::vector<CutObject> out;
    out.reserve(_objs.size());
    for (const auto& o : _objs) out.push_back(*o);
    return out;
}

// Views hear of the new row once the object is in place, so a handler of added can already read
// it. The reference returned outlives later appends, because the vector holds pointers and only
// those move when it grows.
CutObject& Document::append(CutObject obj) {
    _objs.push_back(std::make_unique<CutObject>(std::move(obj)));
    emit added(_objs.size() - 1);
    return *_objs.back();
}

void Document::remove(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    // A repeated row would otherwise erase a second object: after row 2 goes, the former row 3
    // sits at 2.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool sel_changed = false;
    // From the back, so that the rows still to go keep their numbers.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        const std::size_t row = *r;
        if (row >= _objs.size()) continue;
        // Sent while the object is still in its row, the last moment a listener can read it.
        emit removing(row);
        _objs.erase(_objs.begin() + static_cast<long>(row));
        std::vector<std::size_t> sel;
        for (std::size_t s : _sel) {
            if (s == row) {
                sel_changed = true;
                continue;
            }
            // Selected rows behind the gap move down by one: with 1, 3 and 5 selected, removing
            // row 3 leaves 1 and 4. Such renumbering alone sends no selection_changed.
            sel.push_back(s > row ? s - 1 : s);
        }
        _sel = std::move(sel);
    }
    if (sel_changed) emit selection_changed();
}

void Document::replace_all(std::vector<CutObject> objs) {
    emit resetting();
    _objs.clear();
    const bool had = !_sel.empty();
    // Emptied before reset goes out, so no handler finds selected rows that point into the old
    // list.
    _sel.clear();
    _objs.reserve(objs.size());
    for (CutObject& o : objs) _objs.push_back(std::make_unique<CutObject>(std::move(o)));
    emit reset();
    if (had) emit selection_changed();
}

std::vector<const CutObject*> Document::selected() const {
    std::vector<const CutObject*> out;
    out.reserve(_sel.size());
    for (std::size_t r : _sel) out.push_back(_objs[r].get());
    return out;
}

// Keeps _sel sorted, free of repeats and within the list; is_selected searches it by halves and
// selected() indexes with it unchecked.
void Document::select(std::vector<std::size_t> rows, bool from_view) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](std::size_t r) { return r >= _objs.size(); }),
               rows.end());
    if (rows == _sel) return;
    _sel = std::move(rows);
    if (!from_view) emit selection_changed();
}

void Document::select_all() {
    std::vector<std::size_t> all(_objs.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    select(std::move(all));
}

bool Document::is_selected(std::size_t row) const { return std::binary_search(_sel.begin(), _sel.end(), row); }

namespace {

void push_bounded(std::vector<Snapshot>& stack, Snapshot snap) {
    stack.push_back(std::move(snap));
    // With 30 steps held, the 31st pushes out the one at the front, the oldest.
    if (stack.size() > Document::UNDO_DEPTH)
        stack.erase(stack.begin(), stack.begin() + static_cast<long>(stack.size() - Document::UNDO_DEPTH));
}

}  // namespace

// Has to run before the change it guards, since it copies the objects as they stand.
void Document::push_undo() {
    push_bounded(_undo, objects());
    _redo.clear();
    ++_steps;
}

// One step back or forward: the newest snapshot of `from` becomes the objects, and the objects
// as they were go onto `to`.
bool Document::_step(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) return false;
    Snapshot snap = std::move(from.back());
    from.pop_back();
    // The present objects are copied before replace_all destroys them; without this the step could
    // not be reversed.
    push_bounded(to, objects());
    ++_steps;
    replace_all(std::move(snap));
    return true;
}

bool Document::undo() { return _step(_undo, _redo); }

bool Document::redo() { return _step(_redo, _undo); }

std::string Document::payload(const std::vector<const CutObject*>& objs) {
    std::string out = "[";
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (i) out += ", ";
        write_record(out, *objs[i], {false, true});
    }
    out += ']';
    return out;
}

std::string Document::copy_payload() {
    // With nothing selected the paste count stays as it was, so pastes of the earlier copy keep
    // stepping on.
    if (_sel.empty()) return {};
    _paste_count = 0;
    return payload(selected());
}

std::vector<CutObject> Document::parse_payload(std::string_view bytes) { return parse_records(bytes); }

// Gives 10, 20, 30 mm for the first three pastes after a copy.
double Document::next_paste_offset() {
    ++_paste_count;
    return PASTE_STEP * _paste_count;
}

void Document::paste_objects(std::vector<CutObject> objs, double offset) {
    push_undo();
    // Appended objects take the rows from here on: with 5 objects, two pasted ones become rows 5
    // and 6.
    const std::size_t first = _objs.size();
    for (CutObject& o : objs) {
        o.x += offset;
        o.y += offset;
        append(std::move(o));
    }
    std::vector<std::size_t> rows;
    for (std::size_t i = first; i < _objs.size(); ++i) rows.push_back(i);
    select(std::move(rows));
}

// Leaves the paste count alone. The copies end up selected, so duplicating again shifts from them,
// 20 mm from the first source.
bool Document::duplicate_selected() {
    std::vector<CutObject> objs;
    for (const CutObject* o : selected()) objs.push_back(*o);
    if (objs.empty()) return false;
    paste_objects(std::move(objs), PASTE_STEP);
    return true;
}

QString Document::fingerprint(const CutSettings& cut) const {
    return QString::fromStdString(project_fingerprint(objects(), cut));
}

}  // namespace kv
