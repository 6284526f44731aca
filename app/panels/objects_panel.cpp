// The objects box's widgets, texts and tool tips, and its enabling rules: selection-bound
// controls, text editing for a text, weld and compose from two objects, undo with a step.
#include "objects_panel.h"

#include "ui_factory.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Commands that arrive with other parts of the window: their buttons stay disabled until
// those connect them and clear this mark.
constexpr const char* PENDING = "kv_pending";
// A widget that was never marked returns an invalid QVariant, which toBool turns into false, so it
// counts as ready.
bool pending(const QWidget* w) { return w->property(PENDING).toBool(); }
// With the mark set, on is ignored and the widget stays disabled. A direct setEnabled(true) would
// bypass the mark and open a button before its owner has connected it.
void enable(QWidget* w, bool on) { w->setEnabled(on && !pending(w)); }

// The split menu's entries, in the menu's order.
constexpr const char* SPLIT_KINDS[] = {"lines", "words", "letters", "pieces"};

// The button has no parent yet. It gets one when its row joins the panel's layout, and the panel
// then deletes it.
QPushButton* button(const QString& text, const QString& tip = {}) {
    auto* b = new QPushButton(text);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

}  // namespace

// Builds the rows from top to bottom. _connect_commands must come last: it reads the split menu's
// entries and copies the finished fields and buttons into prop_widgets, which would still be null
// earlier.
ObjectsPanel::ObjectsPanel(QWidget* parent) : QGroupBox("Objekti", parent) {
    auto* lay = new QVBoxLayout(this);
    obj_list = new QListWidget;
    obj_list->setMaximumHeight(90);
    connect(obj_list, &QListWidget::currentRowChanged, this, &ObjectsPanel::list_row_changed);
    lay->addWidget(obj_list);

    sp_x = dspin(-10000, 10000, 0, 2, " mm");
    sp_y = dspin(-10000, 10000, 0, 2, " mm");
    // Width and height start at 0.01 mm, so these fields can't give a size of zero or below.
    sp_w = dspin(0.01, 10000, 1, 2, " mm");
    sp_h = dspin(0.01, 10000, 1, 2, " mm");
    // The arrows turn by a quarter, from 0 to 90 to 180, while a typed angle keeps one decimal.
    sp_rot = dspin(-360, 360, 0, 1, " °", 90);
    auto* form = new QFormLayout;
    form->addRow("X:", sp_x);
    form->addRow("Y:", sp_y);
    form->addRow("Sirina:", sp_w);
    form->addRow("Visina:", sp_h);
    form->addRow("Rotacija:", sp_rot);
    lay->addLayout(form);
    // Connected after dspin has set the start values, so building the panel emits no
    // field_changed. A later setValue from code does emit it when the value differs. Each lambda
    // keeps its own sp, which tells the receiver which field changed.
    for (QDoubleSpinBox* sp : {sp_x, sp_y, sp_w, sp_h, sp_rot})
        connect(sp, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, sp] { emit field_changed(sp); });
    cb_lock = new QCheckBox("Zadrzi proporcii");
    cb_lock->setChecked(true);
    lay->addWidget(cb_lock);

    const QString together = "\nPovekje izbrani objekti se vrtat zaedno, okolu nivniot centar.";
    b_rot_l = button("↺ 90°", "90° nalevo (Ctrl+Shift+R)" + together);
    b_rot_r = button("↻ 90°", "90° nadesno (Ctrl+R)" + together);
    b_rot_180 = button("180°", "Prevrti za 180°" + together);
    // Positive degrees turn left (counterclockwise), so the button for a right turn sends -90.
    connect(b_rot_l, &QPushButton::clicked, this, [this] { emit rotate_requested(90); });
    connect(b_rot_r, &QPushButton::clicked, this, [this] { emit rotate_requested(-90); });
    connect(b_rot_180, &QPushButton::clicked, this, [this] { emit rotate_requested(180); });
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel("Rotiraj izbranite:"));
    row1->addWidget(b_rot_l);
    row1->addWidget(b_rot_r);
    row1->addWidget(b_rot_180);
    lay->addLayout(row1);

    b_open = button("Otvori...");
    b_mirror_h = button("Ogledalo ↔", "Prevrti levo-desno (horizontalno)");
    b_mirror_v = button("Ogledalo ↕", "Prevrti gore-dole (vertikalno)");
    b_dup = button("Dupliraj");
    // The flag is the signal's vertical: false flips left to right, true flips top to bottom.
    connect(b_mirror_h, &QPushButton::clicked, this, [this] { emit mirror_requested(false); });
    connect(b_mirror_v, &QPushButton::clicked, this, [this] { emit mirror_requested(true); });
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {b_open, b_mirror_h, b_mirror_v, b_dup}) row2->addWidget(b);
    lay->addLayout(row2);

    b_add_text = button("Dodadi tekst...");
    b_edit_text = button("Uredi tekst...", "Ili dvoen klik na tekstot");
    b_split = button("Podeli", "Podeli go objektot na posebni delovi (kako 'Break Apart' vo Corel)");
    m_split = new QMenu(b_split);
    // The order must match SPLIT_KINDS: _connect_commands pairs entries and kinds by index, and
    // update_split_menu takes the first three as text only.
    for (const char* t : {"Na redovi", "Na zborovi", "Na bukvi", "Na delovi (posebni parcinja)"}) m_split->addAction(t);
    b_split->setMenu(m_split);
    b_weld = button("Spoi",
                    "Gi spojuva izbranite objekti vo edno parce (kako 'Weld' vo Corel).\nIzberi gi so Ctrl + klik "
                    "ili so vlecenje pravoagolnik.");
    auto* row3 = new QHBoxLayout;
    for (QPushButton* b : {b_add_text, b_edit_text, b_split, b_weld}) row3->addWidget(b);
    lay->addLayout(row3);

    b_compose = button("Poredi + postament...",
                       "Izbranite objekti (pr. 'I', srce, 'you') gi reda vo ista linija\ni gi spojuva so zaednicka "
                       "greda vo edno parce.");
    b_delete = button("Izbrisi");
    b_undo = button("↶ Vrati",
                    "Vrati go posledniot cekor (Ctrl+Z):\ndodavanje, brisenje, podeli, spoi, poredi, uredi tekst");
    connect(b_delete, &QPushButton::clicked, this, &ObjectsPanel::delete_requested);
    connect(b_undo, &QPushButton::clicked, this, &ObjectsPanel::undo_requested);
    auto* row4 = new QHBoxLayout;
    // The stretch factors 2, 1, 1 give the long compose caption about half of the row.
    row4->addWidget(b_compose, 2);
    row4->addWidget(b_delete, 1);
    row4->addWidget(b_undo, 1);
    lay->addLayout(row4);
    _connect_commands();
}

void ObjectsPanel::_connect_commands() {
    connect(b_add_text, &QPushButton::clicked, this, &ObjectsPanel::add_text_requested);
    connect(b_edit_text, &QPushButton::clicked, this, &ObjectsPanel::edit_text_requested);
    // aboutToShow comes just before the menu appears, so a receiver can still call
    // update_split_menu for the object selected at that moment.
    connect(m_split, &QMenu::aboutToShow, this, &ObjectsPanel::split_menu_opening);
    const QList<QAction*> entries = m_split->actions();
    for (int i = 0; i < entries.size() && i < 4; ++i) {
        // The lambda takes its own copy, as it runs long after this loop has ended. Entry 1, "Na
        // zborovi", thus emits "words".
        const std::string kind = SPLIT_KINDS[i];
        connect(entries[i], &QAction::triggered, this, [this, kind] { emit split_requested(kind); });
    }
    // The mark outlasts calls of show_selection: with two objects selected, b_weld still stays
    // disabled until command_ready clears it. b_dup is in prop_widgets too, and there the mark
    // also wins.
    for (QPushButton* b : {b_open, b_dup, b_split, b_weld, b_compose}) {
        b->setProperty(PENDING, true);
        b->setEnabled(false);
    }
    b_undo->setEnabled(false);
    b_edit_text->setEnabled(false);  // until a text object is selected
    prop_widgets = {sp_x, sp_y, sp_w, sp_h, sp_rot, b_mirror_h, b_mirror_v, b_dup, b_delete, b_rot_l, b_rot_r, b_rot_180};
    for (QWidget* w : prop_widgets) w->setEnabled(false);
}

// Clears the mark but enables nothing by itself: the button follows its rule at the next
// show_selection. b_open has no rule there, so it stays disabled until it is enabled separately.
void ObjectsPanel::command_ready(QPushButton* b) { b->setProperty(PENDING, false); }

// Works out each state afresh from the arguments, so it has to be called after a change of the
// selection or of the undo steps. With one text selected, edit and split may open but weld and
// compose stay shut; with two objects those may open as well; with none, only undo can.
void ObjectsPanel::show_selection(std::size_t count, bool first_is_text, bool can_undo) {
    for (QWidget* w : prop_widgets) enable(w, count > 0);
    enable(b_edit_text, count > 0 && first_is_text);
    enable(b_split, count > 0);
    enable(b_weld, count >= 2);
    enable(b_compose, count >= 2);
    enable(b_undo, can_undo);
}

// For an object that is not a text, entries 0 to 2 turn grey and entry 3, the pieces, stays
// usable. The size checks keep the indexes valid if the menu has fewer entries.
void ObjectsPanel::update_split_menu(bool text) {
    const QList<QAction*> entries = m_split->actions();
    for (int i = 0; i < entries.size() && i < 3; ++i) entries[i]->setEnabled(text);
    if (entries.size() > 3) entries[3]->setEnabled(true);
}

}  // namespace kv
