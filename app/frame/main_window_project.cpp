// Projects and settings: the cut settings record, the fingerprint behind the title's " *",
// the save question, new / open / save / save as, the recent projects, and the window's
// settings store.
#include "main_window.h"

#include "objects_panel.h"

#include "app_constants.h"
#include "canvas.h"
#include "json_text.h"
#include "cut_panel.h"
#include "local_path.h"
#include "machine_panel.h"
#include "project_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include <cmath>

namespace kv {

namespace {

// Carries the document between the window and project files, and the window's own values to and
// from its settings store. _cut_dict joins the cut fields and the two code texts into one record,
// which is saved with the objects and also enters the check for changes, so an edited setting
// marks the project as an edited object does. New and open first ask maybe_save and stop when it
// returns false; _load_project itself does not ask and relies on its callers. Loading and saving
// end alike: the path is set, the present state counts as saved, the recent list is updated and
// the title loses its mark.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Redundant separators and up-level parts collapsed, separators as the platform writes them.
QString norm_path(const QString& p) { return QDir::toNativeSeparators(QDir::cleanPath(p)); }

// What makes two paths the same file name on this platform.
QString path_key(const QString& p) {
#ifdef _WIN32
    // Lower case serves only the comparison: C:\A.kvn and c:\a.kvn name one file on Windows, while
    // the recent list keeps the spelling it was given.
    return norm_path(p).toLower();
#else
    return norm_path(p);
#endif
}

// Writes key only when its value changes: each write makes the store rewrite (and sync) its
// file, and reopening the newest project changes nothing.
void store(QSettings& settings, const char* key, const QString& value) {
    // A missing key reads as an empty string, so an empty value is not written for it either.
    if (settings.value(key).toString() != value) settings.setValue(key, value);
}

void store_recent(QSettings& settings, const QStringList& list) {
    nlohmann::json arr = nlohmann::json::array();
    for (const QString& p : list) arr.push_back(p.toStdString());
    store(settings, "recent_projects", QString::fromStdString(json_text(arr, {false, true})));
}

}  // namespace

void MainWindow::_connect_document() {
    connect(act.a_new, &QAction::triggered, this, &MainWindow::new_project);
    // open_project is overloaded; the lambda picks the one that asks for a file.
    connect(act.a_popen, &QAction::triggered, this, [this] { open_project(); });
    connect(act.a_save, &QAction::triggered, this, &MainWindow::save_project);
    connect(act.a_saveas, &QAction::triggered, this, &MainWindow::save_project_as);
    connect(act.a_open, &QAction::triggered, this, &MainWindow::open_files);
    connect(act.a_cut, &QAction::triggered, this, &MainWindow::cut_selected);
    connect(act.a_copy, &QAction::triggered, this, &MainWindow::copy_selected);
    connect(act.a_paste, &QAction::triggered, this, &MainWindow::paste);
    connect(act.a_dup, &QAction::triggered, this, &MainWindow::duplicate_selected);
    for (QAction* a : {act.a_new, act.a_popen, act.a_save, act.a_saveas, act.a_open, act.a_cut, act.a_copy, act.a_paste, act.a_dup}) a->setEnabled(true);
    connect(_objp->b_open, &QPushButton::clicked, this, &MainWindow::open_files);
    connect(_objp->b_dup, &QPushButton::clicked, this, &MainWindow::duplicate_selected);
    // Both buttons now have their command; the selection rules of the objects box take over.
    _objp->command_ready(_objp->b_open);
    _objp->command_ready(_objp->b_dup);
    _objp->b_open->setEnabled(true);
}

// The window holds the two code texts itself, so they join the panel's record here. Without them a
// changed start code would neither reach the project file nor count as a change.
CutSettings MainWindow::_cut_dict() const {
    CutSettings c = _cutp->record();
    c.start_code = start_code.toStdString();
    c.end_code = end_code.toStdString();
    return c;
}

void MainWindow::_apply_cut(const CutSettings& c) {
    // Through the fields, as a user's change: clamped, rounded, and their handlers run.
    _cutp->apply(c);
    // A record without this text leaves the window's own in place; one that is present but empty
    // replaces it.
    if (c.start_code) start_code = QString::fromStdString(*c.start_code);
    if (c.end_code) end_code = QString::fromStdString(*c.end_code);
}

QString MainWindow::_fingerprint() const { return _doc.fingerprint(_cut_dict()); }

bool MainWindow::is_dirty() const { return _doc.is_dirty(_cut_dict()); }

void MainWindow::_update_title() { _set_title(is_dirty()); }

void MainWindow::_set_title(bool dirty) {
    const QString name = _doc.project_path ? QFileInfo(*_doc.project_path).fileName() : QString("nov proekt");
    setWindowTitle(qs(APP_NAME) + " - " + name + (dirty ? " *" : ""));
}

// Returns true when the caller may drop the current document. An empty document that has no file
// is never asked about, even if the cut settings differ. Answering Save returns the result of the
// save, so a cancelled file dialog or a failed write also stops the caller, and nothing is lost.
bool MainWindow::maybe_save() {
    if ((_doc.empty() && !_doc.project_path) || !is_dirty()) return true;
    const auto answer =
        QMessageBox::question(this, qs(APP_NAME), "Da se zacuvaat promenite vo proektot?",
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return save_project();
    return answer == QMessageBox::Discard;
}

void MainWindow::_clear_objects() {
    _hdrag = std::monostate{};
    _doc.replace_all({});
    // Last, so that no undo can bring objects of the previous project into the next one.
    _doc.clear_undo();
}

void MainWindow::new_project() {
    if (!maybe_save()) return;
    _clear_objects();
    _doc.project_path.reset();
    // The cut settings are kept for the new project, so they are taken as its saved state;
    // otherwise it would start out as changed.
    _doc.mark_saved(_cut_dict());
    sync_props();
    schedule_preview();
    _set_title(false);
}

void MainWindow::open_project() {
    if (!maybe_save()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Otvori proekt", settings.value("project_dir").toString(),
                                                      qs(PROJECT_FILTER));
    // Goes straight to _load_project, because the overload with a path would ask the save question
    // a second time.
    if (!path.isEmpty()) _load_project(path);
}

void MainWindow::open_project(const QString& path) {
    if (!maybe_save()) return;
    _load_project(path);
}

void MainWindow::_load_project(const QString& path) {
    Project p;
    try {
        p = read_project(local_fs_path(path));
    } catch (const std::exception& e) {
        QMessageBox::warning(this, qs(APP_NAME),
                             "Ne mozam da go otvoram proektot:\n" + path + "\n\n" + QString::fromUtf8(e.what()));
        // Any failed read drops the entry, not just a missing file. The open document, its path
        // and its saved state stay as they were.
        _forget_recent(path);
        return;
    }
    // Everything is read and checked; only now does the document change.
    _clear_objects();
    // A project without cut settings is opened with those the window has now.
    if (p.cut) _apply_cut(*p.cut);
    const auto n = static_cast<qsizetype>(p.objects.size());
    // As _add_object each, without selecting every one on the way: the selection is cleared
    // at the end anyway, and the preview is scheduled once below.
    canvas->scene()->clearSelection();
    for (CutObject& o : p.objects) _append_item(std::move(o));
    _doc.project_path = path;
    // Must follow _apply_cut and the loop above: the fields may have clamped or rounded the file's
    // values, and the state to compare with is what they hold now. Taken earlier, the project
    // would show as changed right after opening.
    _doc.mark_saved(_cut_dict());
    store(settings, "project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    sync_props();
    schedule_preview();
    _set_title(false);  // just taken as saved
    canvas->fit_area();
    log(QString("Otvoren proekt: %1  (%2 objekti)").arg(path).arg(n));
}

bool MainWindow::save_project() {
    if (!_doc.project_path) return save_project_as();
    return _write_project(*_doc.project_path);
}

bool MainWindow::save_project_as() {
    const QString start =
        _doc.project_path ? *_doc.project_path : QDir(settings.value("project_dir").toString()).filePath("proekt.kvn");
    QString path = QFileDialog::getSaveFileName(this, "Zacuvaj proekt", start, qs(PROJECT_FILTER));
    if (path.isEmpty()) return false;
    if (!path.endsWith(qs(PROJECT_EXT), Qt::CaseInsensitive)) path += qs(PROJECT_EXT);
    return _write_project(path);
}

bool MainWindow::_write_project(const QString& path) {
    // Objects and settings are taken once, so the file's text and the fingerprint below describe
    // the same state.
    const std::vector<CutObject> objects = _doc.objects();
    const CutSettings cut = _cut_dict();
    try {
        write_file_atomic(local_fs_path(path), project_text(objects, cut));
    } catch (const std::exception& e) {
        QMessageBox::warning(this, qs(APP_NAME),
                             "Ne mozam da go zacuvam proektot:\n" + path + "\n\n" + QString::fromUtf8(e.what()));
        return false;
    }
    // Reached only after the write succeeded. After a failure the old path and fingerprint remain,
    // so the document still counts as changed and a later save goes to the old file.
    _doc.project_path = path;
    _doc.saved_fp = QString::fromStdString(project_fingerprint(objects, cut));
    store(settings, "project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    _set_title(false);  // just taken as saved
    statusBar()->showMessage("Zacuvano: " + path, 5000);
    return true;
}

// Tolerates a damaged store: text that is not a JSON array gives an empty list, and entries that
// are not strings are skipped.
QStringList MainWindow::_recent() const {
    QStringList out;
    const std::string text = settings.value("recent_projects", "[]").toString().toStdString();
    const nlohmann::json list = parse_json_or_discarded(text);
    if (!list.is_array()) return out;
    for (const nlohmann::json& e : list)
        if (e.is_string()) out << QString::fromStdString(e.get<std::string>());
    return out;
}


// Puts the path first and drops its older entry, comparing by path_key. On Windows, opening
// c:/a/x.kvn while C:\A\X.kvn is listed leaves one entry, c:\a\x.kvn, at the top. The oldest
// entries fall off the end beyond RECENT_MAX.
void MainWindow::_add_recent(const QString& path) {
    const QString p = norm_path(path);
    QStringList list{p};
    for (const QString& e : _recent())
        if (path_key(e) != path_key(p)) list << e;
    while (static_cast<std::size_t>(list.size()) > RECENT_MAX) list.removeLast();
    store_recent(settings, list);
    _rebuild_recent();
}

void MainWindow::_forget_recent(const QString& path) {
    QStringList list;
    for (const QString& e : _recent())
        if (path_key(e) != path_key(path)) list << e;
    store_recent(settings, list);
    _rebuild_recent();
}

void MainWindow::_rebuild_recent() {
    // An entry may be the one whose command is running (a project that is gone forgets
    // itself), so the old entries are deleted later, not now.
    for (QAction* a : m_recent->actions()) {
        // actions() returned a list of its own, so taking entries out of the menu does not disturb
        // the loop.
        m_recent->removeAction(a);
        a->deleteLater();
    }
    const QStringList list = _recent();
    for (int k = 0; k < list.size(); ++k) {
        const QString p = list[k];
        // The digit after & is the entry's access key: the first nine get 1 to 9, and the tenth
        // gets 0, since (9 + 1) % 10 is 0.
        QAction* a = m_recent->addAction(QString("&%1  %2").arg((k + 1) % 10).arg(QFileInfo(p).fileName()));
        a->setToolTip(p);
        a->setStatusTip(p);
        connect(a, &QAction::triggered, this, [this, p] { open_project(p); });
    }
    m_recent->setEnabled(!list.isEmpty());
}

void MainWindow::_load_settings() {
    const auto real = [this](const char* key, double def) {
        bool ok = false;
        const double v = settings.value(key, def).toDouble(&ok);
        return ok && std::isfinite(v) ? v : def;
    };
    const auto text = [this](const char* key, const char* def) { return settings.value(key, def).toString(); };
    // A text the box does not offer leaves its present choice alone.
    const auto choose_text = [](QComboBox* box, const QString& t) {
        const int i = box->findText(t);
        if (i >= 0) box->setCurrentIndex(i);
    };
    _cutp->sp_feed->setValue(real("feed", 300.0));
    _cutp->sp_kerf->setValue(real("kerf", 0.0));
    _cutp->sp_sx->setValue(real("start_x", 0.0));
    _cutp->sp_sy->setValue(real("start_y", 0.0));
    _cutp->sp_dwell->setValue(real("dwell", 0.0));
    _cutp->sp_cdwell->setValue(real("corner_dwell", 0.0));
    _cutp->sp_cangle->setValue(real("corner_angle", 60.0));
    _cutp->cb_return->setChecked(settings.value("return_home", true).toBool());
    // The mode is stored as the entry's data, not its label, so the labels may change freely. An
    // unknown mode selects the first entry.
    const int mode = _cutp->cb_mode->findData(text("mode", "auto"));
    _cutp->cb_mode->setCurrentIndex(mode < 0 ? 0 : mode);
    _cutp->sp_margin->setValue(real("margin", 10.0));
    _cutp->sp_aw->setValue(real("area_w", 600.0));
    _cutp->sp_ah->setValue(real("area_h", 400.0));
    choose_text(_machp->cb_baud, text("baud", "115200"));
    choose_text(_machp->cb_step, text("jog_step", "10"));
    _machp->sp_jogf->setValue(real("jog_feed", 600.0));
    // Read back from the fields rather than the store, so the canvas gets the size as the spin
    // boxes have limited it.
    canvas->area = QSizeF(_cutp->sp_aw->value(), _cutp->sp_ah->value());
}

// The keys must match those in _load_settings: a key renamed on one side only makes the field
// start from its default. Mode goes by the entry's data, baud and step by the visible text, as
// they are looked up there.
void MainWindow::_save_settings() {
    settings.setValue("feed", _cutp->sp_feed->value());
    settings.setValue("kerf", _cutp->sp_kerf->value());
    settings.setValue("start_x", _cutp->sp_sx->value());
    settings.setValue("start_y", _cutp->sp_sy->value());
    settings.setValue("dwell", _cutp->sp_dwell->value());
    settings.setValue("corner_dwell", _cutp->sp_cdwell->value());
    settings.setValue("corner_angle", _cutp->sp_cangle->value());
    settings.setValue("return_home", _cutp->cb_return->isChecked());
    settings.setValue("mode", _cutp->cb_mode->currentData().toString());
    settings.setValue("margin", _cutp->sp_margin->value());
    settings.setValue("area_w", _cutp->sp_aw->value());
    settings.setValue("area_h", _cutp->sp_ah->value());
    settings.setValue("baud", _machp->cb_baud->currentText());
    settings.setValue("port", _machp->stored_port());
    settings.setValue("jog_step", _machp->cb_step->currentText());
    settings.setValue("jog_feed", _machp->sp_jogf->value());
    settings.setValue("start_code", start_code);
    settings.setValue("end_code", end_code);
}

}  // namespace kv
