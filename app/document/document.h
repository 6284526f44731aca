// The document: the drawing's objects in order, which of them are selected, the undo steps,
// the clipboard's payload and paste offsets, the project it was read from and whether it has
// changed since. Qt Core only; the canvas and the object list follow it through its signals.
#pragma once

#include "geometry.h"
#include "project_file.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One undo step: deep copies of all objects in document order.
using Snapshot = std::vector<CutObject>;

class Document : public QObject {
    Q_OBJECT
public:
    // Snapshots kept on the undo stack; the oldest is dropped first.
    static constexpr std::size_t UNDO_DEPTH = 30;
    // The clipboard format: a JSON array of object records.
    static constexpr const char* CLIP_MIME = "application/x-kolvena";
    // Each paste after a copy lands this much further right and up (mm) than the one before.
    static constexpr double PASTE_STEP = 10.0;

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // ---- the objects, in document order = list rows = project order = planner order ----
    std::size_t size() const { return _objs.size(); }
    bool empty() const { return _objs.empty(); }
    // An object's address stays the same for as long as it is in the document.
    CutObject& at(std::size_t row) { return *_objs[row]; }
    const CutObject& at(std::size_t row) const { return *_objs[row]; }
    // The row of an object of this document, or size() for any other.
    std::size_t row_of(const CutObject* obj) const;
    // Copies of all objects, as a project and an undo step hold them.
    std::vector<CutObject> objects() const;

    // Appends obj at the end (unselected) and announces it with added.
    CutObject& append(CutObject obj);
    // Takes rows out (any order, repeats ignored), each announced by removing before it goes.
    void remove(std::vector<std::size_t> rows);
    // Replaces every object (resetting before, reset after); the selection empties.
    void replace_all(std::vector<CutObject> objs);
    // Tells the views that the object in row changed in place (contours, placement, name).
    void touch(std::size_t row) { emit changed(row); }

    // ---- the selection: rows in ascending order ----
    const std::vector<std::size_t>& selection() const { return _sel; }
    std::vector<const CutObject*> selected() const;
    // Sets the selection; selection_changed when it differs (from_view: the view's own change,
    // which is not announced back to it).
    void select(std::vector<std::size_t> rows, bool from_view = false);
    void select_all();
    bool is_selected(std::size_t row) const;

    // ---- undo ----
    // Remembers the objects as they are now as the newest undo step; a new change forgets
    // what could be redone.
    void push_undo();
    // Puts the newest step back (the objects as they were become the newest redo step); false
    // when there is none.
    bool undo();
    // Brings back what the last undo took away (the objects as they were become an undo step
    // again); false when there is nothing to redo.
    bool redo();
    const std::vector<Snapshot>& undo_steps() const { return _undo; }
    const std::vector<Snapshot>& redo_steps() const { return _redo; }
    void clear_undo() {
        _undo.clear();
        _redo.clear();
        ++_steps;
    }
    // Counts every change of the undo steps (a new step, an undo, a redo, a clear), so that a
    // command that merges presses into one step can tell whether another step came between.
    std::uint64_t step_serial() const { return _steps; }

    // ---- the clipboard ----
    // The payload for the selected objects (empty when none is), and the paste offset starts
    // again from the first step.
    std::string copy_payload();
    static std::string payload(const std::vector<const CutObject*>& objs);
    // The objects of a payload; throws std::exception for bytes that are no records.
    static std::vector<CutObject> parse_payload(std::string_view bytes);
    // The offset of the next paste (mm): one more step than the last one since the copy.
    double next_paste_offset();
    int paste_count() const { return _paste_count; }
    // Adds copies of objs moved by offset mm in x and y as one undo step and selects exactly
    // them.
    void paste_objects(std::vector<CutObject> objs, double offset);
    // The selection's copies moved by one paste step, as one undo step; false when none.
    bool duplicate_selected();

    // ---- the project and its unsaved state ----
    std::optional<QString> project_path;
    // What the fingerprint of the document and cut were when last saved or opened.
    std::optional<QString> saved_fp;
    QString fingerprint(const CutSettings& cut) const;
    bool is_dirty(const CutSettings& cut) const { return !saved_fp || *saved_fp != fingerprint(cut); }
    void mark_saved(const CutSettings& cut) { saved_fp = fingerprint(cut); }

signals:
    void added(std::size_t row);
    void removing(std::size_t row);
    void changed(std::size_t row);
    void resetting();
    void reset();
    void selection_changed();

private:
    std::vector<std::unique_ptr<CutObject>> _objs;
    std::vector<std::size_t> _sel;
    bool _step(std::vector<Snapshot>& from, std::vector<Snapshot>& to);  // undo or redo
    std::vector<Snapshot> _undo;
    std::vector<Snapshot> _redo;  // newest last; emptied by every push_undo
    std::uint64_t _steps = 0;
    int _paste_count = 0;  // 0 after each copy, raised before each paste
};

}  // namespace kv
