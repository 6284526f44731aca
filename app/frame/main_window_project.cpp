// Projects and settings: the cut settings record, the fingerprint behind the title's " *",
// the save question, new / open / save / save as, the recent projects, and the window's
// settings store.
#include "main_window.h"

#include "app_constants.h"
#include "canvas.h"
#include "json_text.h"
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

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

std::filesystem::path fs_path(const QString& p) {
#ifdef _WIN32
    return std::filesystem::path(p.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

// Redundant separators and up-level parts collapsed, separators as the platform writes them.
QString norm_path(const QString& p) { return QDir::toNativeSeparators(QDir::cleanPath(p)); }

// What makes two paths the same file name on this platform.
QString path_key(const QString& p) {
#ifdef _WIN32
    return norm_path(p).toLower();
#else
    return norm_path(p);
#endif
}

// Writes key only when its value changes: each write makes the store rewrite (and sync) its
// file, and reopening the newest project changes nothing.
void store(QSettings& settings, const char* key, const QString& value) {
    if (settings.value(key).toString() != value) settings.setValue(key, value);
}

void store_recent(QSettings& settings, const QStringList& list) {
    nlohmann::json arr = nlohmann::json::array();
    for (const QString& p : list) arr.push_back(p.toStdString());
    store(settings, "recent_projects", QString::fromStdString(json_text(arr, {false, true})));
}

}  // namespace

void MainWindow::_connect_document() {
    connect(a_new, &QAction::triggered, this, &MainWindow::new_project);
    connect(a_popen, &QAction::triggered, this, [this] { open_project(); });
    connect(a_save, &QAction::triggered, this, &MainWindow::save_project);
    connect(a_saveas, &QAction::triggered, this, &MainWindow::save_project_as);
    connect(a_open, &QAction::triggered, this, &MainWindow::open_files);
    connect(a_cut, &QAction::triggered, this, &MainWindow::cut_selected);
    connect(a_copy, &QAction::triggered, this, &MainWindow::copy_selected);
    connect(a_paste, &QAction::triggered, this, &MainWindow::paste);
    connect(a_dup, &QAction::triggered, this, &MainWindow::duplicate_selected);
    for (QAction* a : {a_new, a_popen, a_save, a_saveas, a_open, a_cut, a_copy, a_paste, a_dup}) a->setEnabled(true);
    connect(b_open, &QPushButton::clicked, this, &MainWindow::open_files);
    connect(b_dup, &QPushButton::clicked, this, &MainWindow::duplicate_selected);
    // Both buttons now have their command; the selection rules of the objects box take over.
    b_open->setProperty("kv_pending", false);
    b_dup->setProperty("kv_pending", false);
    b_open->setEnabled(true);
}

CutSettings MainWindow::_cut_dict() const {
    CutSettings c;
    c.feed = sp_feed->value();
    c.kerf = sp_kerf->value();
    c.start_x = sp_sx->value();
    c.start_y = sp_sy->value();
    c.dwell = sp_dwell->value();
    c.return_home = cb_return->isChecked();
    c.mode = cb_mode->currentData().toString().toStdString();
    c.margin = sp_margin->value();
    c.area_w = sp_aw->value();
    c.area_h = sp_ah->value();
    c.start_code = start_code.toStdString();
    c.end_code = end_code.toStdString();
    if (sp_cdwell->value() > 0.0) {
        c.corner_dwell = sp_cdwell->value();
        c.corner_angle = sp_cangle->value();
    }
    return c;
}

void MainWindow::_apply_cut(const CutSettings& c) {
    // Through the fields, as a user's change: clamped, rounded, and their handlers run.
    if (c.feed) sp_feed->setValue(*c.feed);
    if (c.kerf) sp_kerf->setValue(*c.kerf);
    if (c.start_x) sp_sx->setValue(*c.start_x);
    if (c.start_y) sp_sy->setValue(*c.start_y);
    if (c.dwell) sp_dwell->setValue(*c.dwell);
    if (c.return_home) cb_return->setChecked(*c.return_home);
    if (c.mode) {
        const int i = cb_mode->findData(QString::fromStdString(*c.mode));
        cb_mode->setCurrentIndex(i < 0 ? 0 : i);
    }
    if (c.margin) sp_margin->setValue(*c.margin);
    if (c.area_w) sp_aw->setValue(*c.area_w);
    if (c.area_h) sp_ah->setValue(*c.area_h);
    if (c.start_code) start_code = QString::fromStdString(*c.start_code);
    if (c.end_code) end_code = QString::fromStdString(*c.end_code);
    // Written only while on: a cut record without the pause is one made with it off.
    sp_cdwell->setValue(c.corner_dwell.value_or(0.0));
    if (c.corner_angle) sp_cangle->setValue(*c.corner_angle);
}

std::vector<CutObject> MainWindow::_objects() const {
    std::vector<CutObject> out;
    out.reserve(items.size());
    for (const ObjItem* it : items) out.push_back(it->obj);
    return out;
}

QString MainWindow::_fingerprint() const { return QString::fromStdString(project_fingerprint(_objects(), _cut_dict())); }

bool MainWindow::is_dirty() const { return !saved_fp || *saved_fp != _fingerprint(); }

void MainWindow::_update_title() { _set_title(is_dirty()); }

void MainWindow::_set_title(bool dirty) {
    const QString name = project_path ? QFileInfo(*project_path).fileName() : QString("nov proekt");
    setWindowTitle(qs(APP_NAME) + " - " + name + (dirty ? " *" : ""));
}

bool MainWindow::maybe_save() {
    if ((items.empty() && !project_path) || !is_dirty()) return true;
    const auto answer =
        QMessageBox::question(this, qs(APP_NAME), "Da se zacuvaat promenite vo proektot?",
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return save_project();
    return answer == QMessageBox::Discard;
}

void MainWindow::_clear_objects() {
    _hdrag = std::monostate{};
    while (!items.empty()) _remove_item(items.back());
    undo_stack.clear();
}

void MainWindow::new_project() {
    if (!maybe_save()) return;
    _clear_objects();
    project_path.reset();
    saved_fp = _fingerprint();
    sync_props();
    schedule_preview();
    _set_title(false);
}

void MainWindow::open_project() {
    if (!maybe_save()) return;
    const QString path = QFileDialog::getOpenFileName(this, "Otvori proekt", settings.value("project_dir").toString(),
                                                      qs(PROJECT_FILTER));
    if (!path.isEmpty()) _load_project(path);
}

void MainWindow::open_project(const QString& path) {
    if (!maybe_save()) return;
    _load_project(path);
}

void MainWindow::_load_project(const QString& path) {
    Project p;
    try {
        p = read_project(fs_path(path));
    } catch (const std::exception& e) {
        QMessageBox::warning(this, qs(APP_NAME),
                             "Ne mozam da go otvoram proektot:\n" + path + "\n\n" + QString::fromUtf8(e.what()));
        _forget_recent(path);
        return;
    }
    // Everything is read and checked; only now does the document change.
    _clear_objects();
    if (p.cut) _apply_cut(*p.cut);
    const auto n = static_cast<qsizetype>(p.objects.size());
    // As _add_object each, without selecting every one on the way: the selection is cleared
    // at the end anyway, and the preview is scheduled once below.
    canvas->scene()->clearSelection();
    for (CutObject& o : p.objects) _append_item(std::move(o));
    project_path = path;
    saved_fp = _fingerprint();
    store(settings, "project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    sync_props();
    schedule_preview();
    _set_title(false);  // just taken as saved
    canvas->fit_area();
    log(QString("Otvoren proekt: %1  (%2 objekti)").arg(path).arg(n));
}

bool MainWindow::save_project() {
    if (!project_path) return save_project_as();
    return _write_project(*project_path);
}

bool MainWindow::save_project_as() {
    const QString start =
        project_path ? *project_path : QDir(settings.value("project_dir").toString()).filePath("proekt.kvn");
    QString path = QFileDialog::getSaveFileName(this, "Zacuvaj proekt", start, qs(PROJECT_FILTER));
    if (path.isEmpty()) return false;
    if (!path.endsWith(qs(PROJECT_EXT), Qt::CaseInsensitive)) path += qs(PROJECT_EXT);
    return _write_project(path);
}

bool MainWindow::_write_project(const QString& path) {
    const std::vector<CutObject> objects = _objects();
    const CutSettings cut = _cut_dict();
    try {
        write_file_atomic(fs_path(path), project_text(objects, cut));
    } catch (const std::exception& e) {
        QMessageBox::warning(this, qs(APP_NAME),
                             "Ne mozam da go zacuvam proektot:\n" + path + "\n\n" + QString::fromUtf8(e.what()));
        return false;
    }
    project_path = path;
    saved_fp = QString::fromStdString(project_fingerprint(objects, cut));
    store(settings, "project_dir", QFileInfo(path).absolutePath());
    _add_recent(path);
    _set_title(false);  // just taken as saved
    statusBar()->showMessage("Zacuvano: " + path, 5000);
    return true;
}

QStringList MainWindow::_recent() const {
    QStringList out;
    const std::string text = settings.value("recent_projects", "[]").toString().toStdString();
    const nlohmann::json list = parse_json_or_discarded(text);
    if (!list.is_array()) return out;
    for (const nlohmann::json& e : list)
        if (e.is_string()) out << QString::fromStdString(e.get<std::string>());
    return out;
}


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
        m_recent->removeAction(a);
        a->deleteLater();
    }
    const QStringList list = _recent();
    for (int k = 0; k < list.size(); ++k) {
        const QString p = list[k];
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
    const auto choose_text = [](QComboBox* box, const QString& t) {
        const int i = box->findText(t);
        if (i >= 0) box->setCurrentIndex(i);
    };
    sp_feed->setValue(real("feed", 300.0));
    sp_kerf->setValue(real("kerf", 0.0));
    sp_sx->setValue(real("start_x", 0.0));
    sp_sy->setValue(real("start_y", 0.0));
    sp_dwell->setValue(real("dwell", 0.0));
    sp_cdwell->setValue(real("corner_dwell", 0.0));
    sp_cangle->setValue(real("corner_angle", 60.0));
    cb_return->setChecked(settings.value("return_home", true).toBool());
    const int mode = cb_mode->findData(text("mode", "auto"));
    cb_mode->setCurrentIndex(mode < 0 ? 0 : mode);
    sp_margin->setValue(real("margin", 10.0));
    sp_aw->setValue(real("area_w", 600.0));
    sp_ah->setValue(real("area_h", 400.0));
    choose_text(cb_baud, text("baud", "115200"));
    choose_text(cb_step, text("jog_step", "10"));
    sp_jogf->setValue(real("jog_feed", 600.0));
    canvas->area = QSizeF(sp_aw->value(), sp_ah->value());
}

void MainWindow::_save_settings() {
    settings.setValue("feed", sp_feed->value());
    settings.setValue("kerf", sp_kerf->value());
    settings.setValue("start_x", sp_sx->value());
    settings.setValue("start_y", sp_sy->value());
    settings.setValue("dwell", sp_dwell->value());
    settings.setValue("corner_dwell", sp_cdwell->value());
    settings.setValue("corner_angle", sp_cangle->value());
    settings.setValue("return_home", cb_return->isChecked());
    settings.setValue("mode", cb_mode->currentData().toString());
    settings.setValue("margin", sp_margin->value());
    settings.setValue("area_w", sp_aw->value());
    settings.setValue("area_h", sp_ah->value());
    settings.setValue("baud", cb_baud->currentText());
    QString port;
    if (cb_port->currentIndex() >= 0)
        port = cb_port->currentData().isValid() ? cb_port->currentData().toString() : cb_port->currentText();
    settings.setValue("port", port);
    settings.setValue("jog_step", cb_step->currentText());
    settings.setValue("jog_feed", sp_jogf->value());
    settings.setValue("start_code", start_code);
    settings.setValue("end_code", end_code);
}

}  // namespace kv
