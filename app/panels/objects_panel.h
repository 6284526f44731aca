// The objects box ("Objekti"): the object list, the selected object's X, Y, width, height and
// rotation with the proportion lock, and the object commands (rotate, open, mirror,
// duplicate, text, split, weld, compose, delete, undo). Commands are asked for by signals; the
// window gives the selection's state and the first object's fields back.
#pragma once

#include <QGroupBox>

#include <string>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QListWidget;
class QMenu;
class QPushButton;

namespace kv {

class ObjectsPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit ObjectsPanel(QWidget* parent = nullptr);

    QListWidget* obj_list = nullptr;
    QDoubleSpinBox *sp_x = nullptr, *sp_y = nullptr, *sp_w = nullptr, *sp_h = nullptr, *sp_rot = nullptr;
    QCheckBox* cb_lock = nullptr;
    QPushButton *b_rot_l = nullptr, *b_rot_r = nullptr, *b_rot_180 = nullptr;
    QPushButton *b_open = nullptr, *b_mirror_h = nullptr, *b_mirror_v = nullptr, *b_dup = nullptr;
    QPushButton *b_add_text = nullptr, *b_edit_text = nullptr, *b_split = nullptr, *b_weld = nullptr;
    QPushButton *b_compose = nullptr, *b_delete = nullptr, *b_undo = nullptr;
    QMenu* m_split = nullptr;  // lines, words, letters, pieces
    // The controls that need a selection.
    std::vector<QWidget*> prop_widgets;

    // A command whose button stays disabled until its owner connects it and calls this.
    void command_ready(QPushButton* b);
    // The enabling for a selection of count objects (the first a text or not) and the undo.
    void show_selection(std::size_t count, bool first_is_text, bool can_undo);
    // The split menu's entries for the selected object: by lines, words, letters only for a text.
    void update_split_menu(bool text);

signals:
    void list_row_changed(int row);
    // One of the five fields changed by the user or the window (the window tells them apart).
    void field_changed(QDoubleSpinBox* field);
    void rotate_requested(double degrees);
    void mirror_requested(bool vertical);
    void delete_requested();
    void undo_requested();
    void add_text_requested();
    void edit_text_requested();
    void split_requested(const std::string& kind);
    void split_menu_opening();

private:
    // The text, split, weld and compose commands' signals, and the enabling before any
    // selection.
    void _connect_commands();
};

}  // namespace kv
