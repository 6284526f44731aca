// The text dialog: the user writes a text object (font, size, spacing, alignment, symbols,
// inserted drawings, base bar) with a live preview of the outlines that will be cut. Modal, for
// one add or one edit; the caller reads polys and params() after an accepted run.
#pragma once

#include "text_tool.h"

#include <QDialog>
#include <QMap>
#include <QString>

#include <array>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsPathItem;
class QGraphicsView;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;
class QTimer;
class QVBoxLayout;

namespace kv {

struct SymbolEntry {
    char32_t ch;
    const char* name;
};
// The symbol menu's rows, each followed by a separator.
extern const std::vector<std::vector<SymbolEntry>> SYMBOLS;
// Names of align 0, 1, 2.
extern const std::array<const char*, 3> ALIGN_NAMES;

class TextDialog : public QDialog {
    Q_OBJECT
public:
    // Debounce of the preview after a change (ms).
    static constexpr int PREVIEW_MS = 150;

    // params is laid over DEFAULT_PARAMS: its keys win, missing or unusable ones take defaults.
    explicit TextDialog(QWidget* parent = nullptr, const TextParams& params = Params::object());

    // The record the controls describe; inserts only for characters in the text.
    TextParams params() const;
    // The outlines of the last preview (mm, Y up); empty for a blank text.
    Polylines polys;
    // Every drawing inserted while the dialog is open stays here, even when deleted from the text.
    TextInserts inserts;

    void insert_symbol(char32_t ch);
    // Asks for a drawing file, then insert_drawing.
    void insert_file();
    // Reads the drawing and inserts it at the cursor; warnings go to a message box.
    void insert_drawing(const QString& path);
    void update_preview();
    void accept() override;

    // The editor's text: line breaks as "\n", inserted images as their characters.
    std::u32string _editor_text() const;

    QTextEdit* editor = nullptr;
    QPushButton *b_symbols = nullptr, *b_file = nullptr;
    QMenu* m_symbols = nullptr;
    QFontComboBox* cb_font = nullptr;
    QCheckBox *cb_bold = nullptr, *cb_italic = nullptr, *cb_base = nullptr;
    QDoubleSpinBox *sp_height = nullptr, *sp_spacing = nullptr, *sp_line = nullptr, *sp_sym = nullptr;
    QDoubleSpinBox *sp_base_h = nullptr, *sp_base_overlap = nullptr, *sp_base_margin = nullptr;
    QComboBox* cb_align = nullptr;
    QGraphicsView* view = nullptr;
    QGraphicsPathItem* path_item = nullptr;
    QLabel* lbl_size = nullptr;
    QPushButton* b_ok = nullptr;
    QTimer* timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_insert_row(QVBoxLayout* lay);
    void _build_form(QVBoxLayout* lay);
    void _build_preview(QVBoxLayout* lay);
    void _fill(const TextParams& given);
    void _connect_preview();
    void _register(char32_t ch);
    void _set_editor_text(const std::u32string& text);
    void _update_editor_font();
    QMap<QString, char32_t> _resources;  // image resource name -> insert character
    // The record's family and the family the font box shows for it ("Arial" may be shown as
    // the font it resolves to); while the box is unchanged, the record's name is returned.
    QString _family_given, _family_shown;
};

// The resource name of an insert character's image ("ins" + lower-case hex).
QString insert_resource_name(char32_t ch);

}  // namespace kv
