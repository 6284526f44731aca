// The text dialog's controls, its debounced preview, the symbol menu, drawings inserted as
// characters (shown as small images in the editor), and the record it returns.
#include "text_dialog.h"

#include "image_trace.h"
#include "image_trace_dialog.h"
#include "import.h"
#include "range_spin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv {

// Each inner list is one group of the symbol menu, closed by a separator. The characters go into
// the text as ordinary characters, not as drawings.
const std::vector<std::vector<SymbolEntry>> SYMBOLS = {
    {{U'\u2665', "Srce"}, {U'\u2764', "Srce (polno)"}, {U'\u2766', "Srce so list"}},
    {{U'\u2605', "Zvezda"}, {U'\u2726', "Zvezda (4 kraka)"}, {U'\u2736', "Zvezda (6 kraka)"},
     {U'\u2739', "Zvezda (12 kraka)"}},
    {{U'\u2744', "Snegulka"}, {U'\u2745', "Snegulka 2"}, {U'\u2746', "Snegulka 3"}},
    {{U'\u273F', "Cvet"}, {U'\u2740', "Cvet 2"}, {U'\u2618', "Detelina"}, {U'\u2600', "Sonce"},
     {U'\u263E', "Mesecina"}},
    {{U'\u271D', "Krst"}, {U'\u2626', "Pravoslaven krst"}, {U'\u2721', "Davidova zvezda"}, {U'\u262A', "Polumesecina"}},
    {{U'\u266A', "Nota"}, {U'\u266B', "Noti"}, {U'\u26BD', "Topka"}, {U'\u2693', "Kotva"}, {U'\u2708', "Avion"},
     {U'\u263A', "Smesko"}},
    {{U'\uFF06', "& (i)"}, {U'\uFF0B', "+ (plus)"}, {U'\u2022', "Tocka"}, {U'\u2013', "Crtica"}},
};

// The position is the value stored as "align" (0, 1, 2), so reordering the names would change what
// existing records mean.
const std::array<const char*, 3> ALIGN_NAMES = {"Levo", "Centar", "Desno"};

// The code in hexadecimal: U+2665 would give "ins2665". The same name identifies the image in the
// document, in the text's image format and in _resources, so all three must use this function.
QString insert_resource_name(char32_t ch) { return "ins" + QString::number(static_cast<uint>(ch), 16); }

namespace {

// Callers set the value afterwards, so it meets the final range and decimals. Without keyboard
// tracking a half-typed number does not restart the preview.
QDoubleSpinBox* spin(double lo, double hi, int decimals, const char* suffix, const char* tip = nullptr) {
    auto* s = new RangeSpin;  // says when a typed value was beyond the range
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    s->setSuffix(suffix);
    s->setKeyboardTracking(false);
    if (tip) s->setToolTip(QString::fromUtf8(tip));
    return s;
}

// A value of the record when it has the key with the right type, else the default's.
template <class T>
T field(const Params& rec, const char* key) {
    if (rec.is_object()) {
        const auto it = rec.find(key);
        if (it != rec.end()) {
            if constexpr (std::is_same_v<T, bool>) {
                if (it->is_boolean()) return it->template get<bool>();
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (it->is_string()) return it->template get<std::string>();
            } else {
                // Infinity and NaN count as unusable too and give the default.
                if (it->is_number() && std::isfinite(it->template get<double>())) return it->template get<T>();
            }
        }
    }
    // The end of the fallbacks: a key passed to field must be in DEFAULT_PARAMS with a value of
    // type T.
    return DEFAULT_PARAMS[key].get<T>();
}

}  // namespace

TextDialog::TextDialog(QWidget* parent, const TextParams& given) : QDialog(parent) {
    setWindowTitle("Tekst");
    resize(560, 740);
    auto* lay = new QVBoxLayout(this);
    _build_insert_row(lay);
    _build_form(lay);
    _build_preview(lay);
    // The order matters: _fill needs the controls, _connect_preview comes after it so that filling
    // starts no preview, and update_preview needs the timer made there.
    _fill(given);
    _connect_preview();
    update_preview();
}

// The editor's label and the buttons that insert a symbol or a drawing.
void TextDialog::_build_insert_row(QVBoxLayout* lay) {
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Tekst (moze i vo poveke redovi):"));
    top->addStretch(1);
    b_symbols = new QPushButton("Simboli");
    b_symbols->setToolTip("Vmetni znak (srce, zvezda, snegulka...) kade e kursorot.\n"
                          "So postament, znakot ostanuva na istata greda.");
    m_symbols = new QMenu(b_symbols);
    for (const auto& row : SYMBOLS) {
        for (const SymbolEntry& e : row) {
            // Qt reads a single & in a menu text as the mark of a shortcut letter; doubled, it is
            // shown as &.
            const QString label = QString::fromStdString(utf8(e.ch)) + "   " + QString::fromUtf8(e.name).replace("&", "&&");
            const char32_t ch = e.ch;
            m_symbols->addAction(label, this, [this, ch] { insert_symbol(ch); });
        }
        m_symbols->addSeparator();
    }
    b_symbols->setMenu(m_symbols);
    b_file = new QPushButton("Vmetni od fajl...");
    b_file->setToolTip("Vmetni znak od SVG ili DXF fajl (srce, logo...) kade e kursorot.\n"
                       "Znakot e visok kolku golema bukva (se menuva so 'Golemina na simbolite')\n"
                       "i so postament ostanuva na istata greda.");
    connect(b_file, &QPushButton::clicked, this, [this] { insert_file(); });
    top->addWidget(b_symbols);
    top->addWidget(b_file);
    lay->addLayout(top);
}

// The editor and the text's settings.
void TextDialog::_build_form(QVBoxLayout* lay) {
    editor = new QTextEdit;
    // Pasted text loses its formatting, so the editor's look stays with _update_editor_font.
    editor->setAcceptRichText(false);
    editor->setMaximumHeight(90);
    lay->addWidget(editor);

    auto* form = new QFormLayout;
    cb_font = new QFontComboBox;
    form->addRow("Font:", cb_font);
    cb_bold = new QCheckBox("Zadebeleno");
    cb_italic = new QCheckBox("Zakoseno");
    auto* style = new QHBoxLayout;
    style->addWidget(cb_bold);
    style->addWidget(cb_italic);
    style->addStretch(1);
    form->addRow("", style);
    sp_height = spin(MIN_TEXT_HEIGHT, MAX_TEXT_HEIGHT, 1, " mm");
    form->addRow("Visina na golema bukva:", sp_height);
    sp_spacing = spin(-500, 1000, 1, " mm", "Negativna vrednost gi preklopuva bukvite, pa se secat kako edno parce.");
    form->addRow("Rastojanie megju bukvi:", sp_spacing);
    sp_line = spin(50, 400, 0, " %");
    form->addRow("Prored:", sp_line);
    cb_align = new QComboBox;
    // The item's index equals the "align" value, which _fill and params rely on.
    for (const char* n : ALIGN_NAMES) cb_align->addItem(n);
    form->addRow("Poramnuvanje:", cb_align);
    sp_sym = spin(20, 400, 0, " %", "Golemina na simbolite (srce, zvezda, snegulka...) vo odnos na bukvite.");
    form->addRow("Golemina na simbolite:", sp_sym);
    cb_base = new QCheckBox("Postament: zaednicka greda pod bukvite");
    form->addRow(cb_base);
    sp_base_h = spin(1, 2000, 1, " mm");
    form->addRow("Visina na gredata:", sp_base_h);
    sp_base_overlap = spin(0, 500, 1, " mm", "Kolku gredata vleguva vo dolniot del na bukvite, za da se spojat.");
    form->addRow("Preklop so bukvite:", sp_base_overlap);
    sp_base_margin = spin(-500, 2000, 1, " mm");
    form->addRow("Dodatok levo/desno:", sp_base_margin);
    lay->addLayout(form);
}

// The hint, the preview with its size and the dialog's buttons.
void TextDialog::_build_preview(QVBoxLayout* lay) {
    auto* hint = new QLabel("Sovet: so negativno rastojanie bukvite se dopiraat i se secat kako edno parce.");
    hint->setWordWrap(true);
    hint->setStyleSheet("color:#9e9e9e;");
    lay->addWidget(hint);

    view = new QGraphicsView(new QGraphicsScene(this));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    // Scroll bars would take room from the viewport and so disturb the fit made in update_preview.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Text contours have y up and the scene has y down. The flip is made once here, so
    // update_preview can use the points as they are; fitInView changes the scale but keeps the
    // flip.
    view->scale(1, -1);
    QPen pen{QColor(Qt::cyan), 1.5};
    pen.setCosmetic(true);
    // One item stays in the scene for the dialog's whole life; update_preview only replaces its
    // path.
    path_item = view->scene()->addPath(QPainterPath(), pen);
    lay->addWidget(view, 1);

    lbl_size = new QLabel;
    lay->addWidget(lbl_size);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    b_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &TextDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TextDialog::reject);
    lay->addWidget(buttons);
}

// The controls from the record over the defaults.
void TextDialog::_fill(const TextParams& given) {
    // Each value only when it is usable.
    const std::string family = field<std::string>(given, "family");
    // The font box may show another family when the given one is not installed. Both names are
    // kept, so params can return the given one for as long as the box still shows its substitute;
    // opening a text and pressing OK then does not change its font.
    _family_given = QString::fromStdString(family);
    cb_font->setCurrentFont(QFont(_family_given));
    _family_shown = cb_font->currentFont().family();
    cb_bold->setChecked(field<bool>(given, "bold"));
    cb_italic->setChecked(field<bool>(given, "italic"));
    sp_height->setValue(field<double>(given, "height"));
    sp_spacing->setValue(field<double>(given, "spacing"));
    sp_line->setValue(field<double>(given, "line"));
    // Clamped before the cast, because converting a double outside the range of int is undefined
    // in C++. 1e300 becomes 3, which is no valid index, and ends as 0.
    const int align = static_cast<int>(std::clamp(field<double>(given, "align"), -1.0, 3.0));
    cb_align->setCurrentIndex(align >= 0 && align <= 2 ? align : 0);
    sp_sym->setValue(field<double>(given, "sym_scale"));
    cb_base->setChecked(field<bool>(given, "base"));
    sp_base_h->setValue(field<double>(given, "base_h"));
    sp_base_overlap->setValue(field<double>(given, "base_overlap"));
    sp_base_margin->setValue(field<double>(given, "base_margin"));
    // The drawings must be in place before the text is set below: _set_editor_text drops an insert
    // character that has no drawing.
    if (given.is_object() && given.contains("inserts")) {
        try {
            inserts = read_inserts(given["inserts"]);
        } catch (const TextError&) {
            inserts.clear();  // an unusable map: its characters show as nothing
        }
    }
    for (QDoubleSpinBox* s : {sp_base_h, sp_base_overlap, sp_base_margin}) {
        // toggled reports changes only, so the starting state is set by hand.
        s->setEnabled(cb_base->isChecked());
        connect(cb_base, &QCheckBox::toggled, s, &QWidget::setEnabled);
    }
    _update_editor_font();
    std::u32string text = code_points(field<std::string>(given, "text"));
    // Counted in code points, so a character that takes two UTF-16 units counts once. Longer text
    // is cut, not refused.
    if (text.size() > MAX_TEXT_CHARS) text.resize(MAX_TEXT_CHARS);
    _set_editor_text(text);
}

// Any change restarts the preview's timer; the font's also the editor's look.
void TextDialog::_connect_preview() {
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(PREVIEW_MS);
    connect(timer, &QTimer::timeout, this, &TextDialog::update_preview);
    // Starting a running timer begins its wait again, so a burst of changes leads to one preview,
    // PREVIEW_MS after the last.
    const auto restart = [this] { timer->start(); };
    connect(editor, &QTextEdit::textChanged, this, restart);
    connect(cb_font, &QFontComboBox::currentFontChanged, this, [this, restart] {
        _update_editor_font();
        restart();
    });
    for (QCheckBox* c : {cb_bold, cb_italic})
        connect(c, &QCheckBox::toggled, this, [this, restart] {
            _update_editor_font();
            restart();
        });
    connect(cb_base, &QCheckBox::toggled, this, restart);
    for (QDoubleSpinBox* s : {sp_height, sp_spacing, sp_line, sp_sym, sp_base_h, sp_base_overlap, sp_base_margin})
        connect(s, qOverload<double>(&QDoubleSpinBox::valueChanged), this, restart);
    connect(cb_align, qOverload<int>(&QComboBox::currentIndexChanged), this, restart);
}

// Family, bold and italic follow the controls, but the size stays at 16 points whatever height in
// mm is chosen.
void TextDialog::_update_editor_font() {
    QFont f = cb_font->currentFont();
    f.setPointSize(16);
    f.setBold(cb_bold->isChecked());
    f.setItalic(cb_italic->isChecked());
    editor->setFont(f);
    // Characters with an empty format, as this class inserts them, take the document's default
    // font.
    editor->document()->setDefaultFont(f);
}

void TextDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With a delay of zero the preview runs once control is back in the event loop, when the view
    // has its laid-out size and the fit comes out right.
    QTimer::singleShot(0, this, &TextDialog::update_preview);
}

TextParams TextDialog::params() const {
    const std::u32string text = _editor_text();
    Params used = Params::object();
    for (const auto& [ch, ins] : inserts)
        if (text.find(ch) != std::u32string::npos) used[utf8(ch)] = insert_to_json(ins);
    return {
        {"text", utf8(text)},
        {"family", (cb_font->currentFont().family() == _family_shown ? _family_given : cb_font->currentFont().family())
                       .toStdString()},
        {"bold", cb_bold->isChecked()},
        {"italic", cb_italic->isChecked()},
        {"height", sp_height->value()},
        {"spacing", sp_spacing->value()},
        {"line", sp_line->value()},
        {"align", cb_align->currentIndex()},
        {"base", cb_base->isChecked()},
        {"base_h", sp_base_h->value()},
        {"base_overlap", sp_base_overlap->value()},
        {"base_margin", sp_base_margin->value()},
        {"sym_scale", sp_sym->value()},
        {"inserts", used},
    };
}

void TextDialog::update_preview() {
    // A direct call makes a waiting preview needless; accept also takes a running timer to mean
    // that polys is out of date.
    timer->stop();
    const std::u32string text = _editor_text();
    // Text of spaces and line breaks alone is no error: it skips make_text_polys, leaves the size
    // label blank and disables OK.
    const bool ink = std::any_of(text.begin(), text.end(), [](char32_t c) { return !QChar::isSpace(static_cast<uint>(c)); });
    QString error;
    // Emptied first, so that a failure below cannot leave the contours of an earlier text behind.
    polys.clear();
    if (ink) {
        try {
            polys = make_text_polys(params());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());  // a record the tool refuses, shown in place of the size
        }
    }
    QPainterPath path;
    for (const Polyline& p : polys) {
        if (p.empty()) continue;
        path.moveTo(p[0].x, p[0].y);
        for (std::size_t i = 1; i < p.size(); ++i) path.lineTo(p[i].x, p[i].y);
    }
    path_item->setPath(path);
    b_ok->setEnabled(!polys.empty());
    if (polys.empty()) {
        lbl_size->setText(error);
        return;
    }
    const Box b = bbox(polys);
    lbl_size->setText(QString("Golemina: %1 x %2 mm").arg(b.maxx - b.minx, 0, 'f', 1).arg(b.maxy - b.miny, 0, 'f', 1));
    const QRectF r = path.boundingRect();
    // A margin of 5 % of the longer side plus 1 mm: a text of 200 x 40 mm gets 11 mm on each side.
    // The constant part keeps the rectangle from having no area.
    const double grow = 0.05 * std::max(r.width(), r.height()) + 1.0;
    // Set explicitly, because a scene's automatic rectangle grows with its items but does not
    // shrink again when the text gets shorter.
    view->scene()->setSceneRect(r.adjusted(-grow, -grow, grow, grow));
    view->fitInView(r.adjusted(-grow, -grow, grow, grow), Qt::KeepAspectRatio);
}

void TextDialog::accept() {
    // A change within the debounce is not drawn yet; polys must match params when OK closes.
    if (timer->isActive()) update_preview();
    // The refresh above may have emptied polys; the dialog then stays open with the reason, if
    // there is one, in the size label.
    if (polys.empty()) return;
    QDialog::accept();
}

void TextDialog::insert_symbol(char32_t ch) {
    // Directly after a drawing the cursor carries that image's format; the empty format makes the
    // symbol a plain character.
    editor->setCurrentCharFormat(QTextCharFormat());
    editor->insertPlainText(QString::fromStdString(utf8(ch)));
    editor->setFocus();
}

void TextDialog::insert_file() {
    QSettings settings;
    QString images;
    // Gives " *.png *.jpg ...", appended to the two drawing types in the filter.
    for (const char* ext : IMAGE_EXT) images += QString(" *") + ext;
    const QString path = QFileDialog::getOpenFileName(this, "Vmetni znak od fajl", settings.value("last_dir", "").toString(),
                                                      "Crtezi i sliki (*.svg *.dxf" + images + ")");
    if (path.isEmpty()) return;
    // Stored before the file is read, so the folder is remembered even if the file is then
    // refused.
    settings.setValue("last_dir", QFileInfo(path).absolutePath());
    insert_drawing(path);
}

// Loads a drawing, gives it a character of its own and puts its thumbnail at the cursor. Every
// refusal returns before inserts or the editor is changed.
void TextDialog::insert_drawing(const QString& path) {
    Polylines polys_in;
    try {
        // An unreadable image throws from the trace dialog's constructor; ImageError is a
        // std::exception, so the handler below reports it like a failed load_file.
        if (is_image(path.toStdString())) {
            // An image becomes contours through the trace dialog; cancelling it inserts nothing.
            ImageTraceDialog trace(this, path);
            if (trace.exec() != QDialog::Accepted) return;
            polys_in = trace.polys;
        } else {
            polys_in = load_file(path.toStdString());
        }
    } catch (const std::exception& e) {
        QMessageBox::warning(this, "Tekst", QString("Ne mozam da go otvoram fajlot:\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (polys_in.empty()) {
        QMessageBox::warning(this, "Tekst", "Vo fajlot nema linii.");
        return;
    }
    // The limit covers the new drawing together with all stored ones, including those whose
    // character has since been deleted from the text.
    std::size_t points = 0;
    for (const auto& [c, ins] : inserts)
        for (const Polyline& p : ins.polys) points += p.size();
    for (const Polyline& p : polys_in) points += p.size();
    if (points > MAX_INSERT_POINTS) {
        QMessageBox::warning(this, "Tekst", "Crtezot ima premnogu tocki za vmetnuvanje vo tekst.");
        return;
    }
    // One after the highest character in use. Gaps are not filled, and is_insert tells when the
    // range is used up.
    const char32_t ch = inserts.empty() ? INSERT_FIRST : inserts.rbegin()->first + 1;
    if (!is_insert(ch)) {
        QMessageBox::warning(this, "Tekst", "Nema poveke mesto za vmetnati znaci.");
        return;
    }
    const Box b = bbox(polys_in);
    // Three decimals: 12.34567 becomes 12.346. Negative zero compares equal to 0.0 and is replaced
    // by it, so no "-0.0" gets into the record.
    const auto round3 = [](double v) {
        const double r = std::round(v * 1000.0) / 1000.0;
        return r == 0.0 ? 0.0 : r;
    };
    TextInsert ins{QFileInfo(path).fileName().toStdString(), {}};
    for (const Polyline& p : polys_in) {
        Polyline q;
        q.reserve(p.size());
        // Moved so that the lower left corner of the drawing's box is at (0, 0), wherever it lay
        // in its file.
        for (const Point& pt : p) q.push_back({round3(pt.x - b.minx), round3(pt.y - b.miny)});
        ins.polys.push_back(std::move(q));
    }
    inserts[ch] = std::move(ins);
    // The image must be known to the document under its name before insertImage refers to it.
    _register(ch);
    QTextCursor c = editor->textCursor();
    QTextImageFormat f;
    f.setName(insert_resource_name(ch));
    c.insertImage(f);
    // textCursor returned a copy; setting it back puts the editor's own cursor behind the image.
    // The empty format then keeps what is typed next from taking the image's format.
    editor->setTextCursor(c);
    editor->setCurrentCharFormat(QTextCharFormat());
    editor->setFocus();
    timer->start();
}

// Draws the thumbnail that stands for a drawing in the editor and records which character its name
// means. The drawing must already be in inserts, as at throws otherwise.
void TextDialog::_register(char32_t ch) {
    const TextInsert& ins = inserts.at(ch);
    const Box b = bbox(ins.polys);
    // 26 of the 30 pixels are for the drawing, with 2 left free above and below. A drawing 13 high
    // and 39 wide gets s = 2 and an image 82 pixels wide; its bottom lies at y = 28 and its top at
    // y = 2. The lower bound avoids dividing by zero for a flat drawing.
    const double s = 26.0 / std::max(b.maxy - b.miny, 1e-6);
    // A very wide drawing still gets a thumbnail of sane size.
    const int w = static_cast<int>(std::clamp((b.maxx - b.minx) * s, 0.0, 2000.0)) + 4;
    QImage img(w, 30, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainterPath path;
    // With the odd-even rule a ring inside another shows as a hole, whichever way the two run.
    path.setFillRule(Qt::OddEvenFill);
    for (const Polyline& p : ins.polys) {
        if (p.empty()) continue;
        path.moveTo((p[0].x - b.minx) * s + 2, 28 - (p[0].y - b.miny) * s);
        for (std::size_t i = 1; i < p.size(); ++i) path.lineTo((p[i].x - b.minx) * s + 2, 28 - (p[i].y - b.miny) * s);
        path.closeSubpath();
    }
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor("#4fc3f7"));
    // The painter must be finished with the image before the document takes it.
    painter.end();
    const QString name = insert_resource_name(ch);
    editor->document()->addResource(QTextDocument::ImageResource, QUrl(name), img);
    // The way back for _editor_text, which finds only the name in the document.
    _resources[name] = ch;
}

// Rebuilds the editor's content from text in which insert characters stand for drawings;
// _editor_text is the reverse.
void TextDialog::_set_editor_text(const std::u32string& text) {
    editor->clear();
    // All thumbnails are registered first, so each name used in the loop has its image.
    for (const auto& [ch, ins] : inserts) _register(ch);
    QTextCursor c = editor->textCursor();
    std::u32string plain;
    // Ordinary characters are collected and written as one run. Two letters, a drawing and a
    // letter give one insertText, the image, and another insertText from the final flush; flushing
    // before each image keeps the order.
    const auto flush = [&] {
        if (plain.empty()) return;
        // The format is given explicitly, because text inserted behind an image would otherwise
        // continue with the image's format.
        c.insertText(QString::fromStdString(utf8(plain)), QTextCharFormat());
        plain.clear();
    };
    for (char32_t ch : text) {
        if (!is_insert(ch)) {
            plain.push_back(ch);
            continue;
        }
        if (!inserts.count(ch)) continue;  // no drawing: nothing to show or keep
        flush();
        QTextImageFormat f;
        f.setName(insert_resource_name(ch));
        c.insertImage(f);
    }
    flush();
    editor->setTextCursor(c);
    editor->setCurrentCharFormat(QTextCharFormat());
}

std::u32string TextDialog::_editor_text() const {
    const QTextDocument* doc = editor->document();
    QString out;
    const int n = doc->characterCount() - 1;  // without the final paragraph end
    // Goes through UTF-16 units. The halves of a surrogate pair are appended one after the other
    // and become one code point again in toUcs4.
    for (int i = 0; i < n; ++i) {
        const QChar c = doc->characterAt(i);
        // Qt keeps a new paragraph as U+2029 and a line break within one as U+2028; both become a
        // newline in the record.
        if (c == QChar(0x2029) || c == QChar(0x2028)) {
            out.append('\n');
        } else if (c == QChar(0xFFFC)) {
            // QTextCursor takes only a non-const document; the cursor here reads a format and
            // edits nothing.
            QTextCursor cur(const_cast<QTextDocument*>(doc));
            // charFormat describes the character before the cursor, so the cursor goes behind
            // position i.
            cur.setPosition(i + 1);
            const QTextCharFormat f = cur.charFormat();
            if (!f.isImageFormat()) continue;
            const auto it = _resources.find(f.toImageFormat().name());
            // An image whose name is not in _resources has no character to stand for it and is
            // left out of the text.
            if (it != _resources.end()) out.append(QString::fromStdString(utf8(*it)));
        } else {
            out.append(c);
        }
    }
    const auto ucs4 = out.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

}  // namespace kv
