// The window's frame: construction, menus, tool bar, status bar, path items, console, side
// panel, closing and the about box.
#include "main_window.h"

#include "job_controller.h"

#include "app_constants.h"
#include "canvas.h"
#include "grbl.h"
#include "path_item.h"
#include "qt_compat.h"
#include "wheel_guard.h"

#include <QCloseEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#ifndef KOLVENA_SUPPORT_EMAIL
// Only a default: a build that defines the macro itself keeps its own address.
#define KOLVENA_SUPPORT_EMAIL "podrska@kolvena.mk"
#endif

namespace kv {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A menu action; one that has no command yet stays disabled until its command arrives.
QAction* make_action(QMenu* menu, const QString& text, const QKeySequence& keys = {}) {
    QAction* a = menu->addAction(text);
    // Without keys the action gets no shortcut, even where its label names one, as "Izbrisi
    // (Delete)" does.
    if (!keys.isEmpty()) a->setShortcut(keys);
    return a;
}

// The window's designed size (pixels).
constexpr int DESIGN_W = 1400, DESIGN_H = 850;

}  // namespace

// Both sides must fit for the designed size to be used. An area of 1920 x 1040 gives 1400 x 850,
// not maximised; 1366 x 768 is too small and gives the whole area, maximised.
WindowFit window_fit(const QRect& available) {
    if (available.width() >= DESIGN_W && available.height() >= DESIGN_H) return {QSize(DESIGN_W, DESIGN_H), false};
    return {available.size(), true};
}

void MainWindow::show_fitted(const QRect& available) {
    const WindowFit fit = window_fit(available);
    // The size is set in both cases, so a window that opens maximised also has a normal size that
    // fits the screen.
    resize(fit.size);
    if (fit.maximised) {
        // Moved into the given area first, so that the window is maximised on the screen this area
        // belongs to.
        move(available.topLeft());
        showMaximized();
        return;
    }
    QRect r(QPoint(), fit.size);
    // In an area of 1920 x 1040 at the origin, the 1400 x 850 window gets its top left corner at
    // (260, 95).
    r.moveCenter(available.center());
    move(r.topLeft());
    show();
}
// The order matters: timers and the plan worker are made before the parts that may use them, the
// widgets before the settings are loaded, and the first update_ui comes when all of it stands.
MainWindow::MainWindow() : settings(qs(APP_NAME), qs(APP_NAME)) {
    setWindowTitle(qs(APP_NAME));
    start_code = settings.value("start_code", QString()).toString();
    end_code = settings.value("end_code", QString()).toString();

    _connect_link();

    preview_timer = new QTimer(this);
    // Single shot: one start gives one preview 60 ms later, and starting it again while it waits
    // begins the wait anew, so a burst of changes ends in one run of start_preview.
    preview_timer->setSingleShot(true);
    preview_timer->setInterval(60);
    plans = new PlanWorker([this](PlanOutcome o) { _show_plan(std::move(o)); }, this);
    connect(preview_timer, &QTimer::timeout, this, &MainWindow::start_preview);
    planning_hint = new QTimer(this);
    // Fires once, 150 ms after its start, so a plan that is ready sooner need not flash the
    // planning hint, provided the timer is stopped in time.
    planning_hint->setSingleShot(true);
    planning_hint->setInterval(150);
    connect(planning_hint, &QTimer::timeout, this, &MainWindow::_show_planning);
    title_timer = new QTimer(this);
    title_timer->setSingleShot(true);
    title_timer->setInterval(700);
    connect(title_timer, &QTimer::timeout, this, &MainWindow::_update_title);

    _build_ui();
    _build_dim_bar();
    _connect_views();
    _connect_document();
    _load_settings();
    refresh_ports();
    // After _load_settings, so that the settings just loaded are part of the saved state and don't
    // count as a change by the user.
    _doc.mark_saved(_cut_dict());
    update_ui();
    resize(DESIGN_W, DESIGN_H);
    // The first fit must see the view's final size, so it waits for the event loop.
    QTimer::singleShot(0, canvas, [this] { canvas->fit_area(); });
}

MainWindow::~MainWindow() {
    // The scene deletes the items after this body has run; its selection signals must not
    // reach a window that is half gone.
    disconnect(canvas->scene(), nullptr, this, nullptr);
    disconnect(canvas, nullptr, this, nullptr);
    disconnect(grbl, nullptr, this, nullptr);  // the link closes its port as it goes
    disconnect(jobs, nullptr, this, nullptr);  // and the job controller hears of it
    // Only the pointers are dropped; the items themselves belong to the scene, and deleting them
    // here as well would free them twice.
    items.clear();
    handles.clear();
}

void MainWindow::_build_ui() {
    // The menus come first because they create the actions that the tool bar and the console
    // connection below reuse.
    _build_menus();
    _build_tool_bar();

    canvas = new Canvas;
    // Connected once for the window's life; code that changes many items at once blocks the
    // scene's signals instead of disconnecting this.
    connect(canvas->scene(), &QGraphicsScene::selectionChanged, this, &MainWindow::on_scene_selection);

    connect(canvas, &Canvas::mouse_moved, this, [this](double x, double y) {
        statusBar()->showMessage(QString("X: %1  Y: %2 mm").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1));
    });
    // Del lives on the canvas only, so it never deletes objects while a field is edited.
    auto* del = new QShortcut(QKeySequence(QKeySequence::Delete), canvas);
    // WidgetShortcut limits the key to the moments when the canvas itself has the focus.
    del->setContext(Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &MainWindow::delete_selected);
    _build_canvas_keys();

    _build_path_items();

    // Indices 0 to 7 are the Handle objects, and the rotation handle follows at index 8. They are
    // made after the canvas, since they go straight into its scene.
    for (int i = 0; i < 8; ++i) handles.push_back(new Handle(i, this));
    handles.push_back(new RotHandle(this));
    for (QGraphicsItem* h : handles) canvas->scene()->addItem(h);
    _hdrag = std::monostate{};

    _build_console();

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(canvas);
    split->addWidget(cons_w);
    split->setSizes({650, 160});
    // Hidden by hand: the menu action starts unchecked and sends no toggled signal for it, so
    // without this line the console would show while its menu entry is off.
    cons_w->hide();
    connect(act.a_console, &QAction::toggled, cons_w, &QWidget::setVisible);

    QWidget* side = _build_side_panel();

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(4, 4, 4, 4);
    // The stretch of 1 gives all spare width to the canvas side, while the side panel keeps within
    // its own width limits.
    row->addWidget(split, 1);
    row->addWidget(side);
    setCentralWidget(central);
}

void MainWindow::_build_menus() {
    QMenu* mf = menuBar()->addMenu("&Fajl");
    act.a_new = make_action(mf, "Nov proekt", QKeySequence::New);
    act.a_popen = make_action(mf, "Otvori proekt...", QKeySequence("Ctrl+Shift+O"));
    act.a_save = make_action(mf, "Zacuvaj proekt", QKeySequence::Save);
    act.a_saveas = make_action(mf, "Zacuvaj proekt kako...", QKeySequence("Ctrl+Shift+S"));
    m_recent = mf->addMenu("Posledni proekti");
    mf->addSeparator();
    act.a_open = make_action(mf, "Otvori SVG / DXF / slika...", QKeySequence::Open);
    act.a_text = make_action(mf, "Tekst...", QKeySequence("Ctrl+T"));
    act.a_shape = make_action(mf, "Oblik (pravoagolnik / krug)...", QKeySequence("Ctrl+Shift+B"));
    act.a_export = make_action(mf, "Izvezi G-kod...", QKeySequence("Ctrl+E"));
    mf->addSeparator();
    act.a_quit = make_action(mf, "Izlez", QKeySequence("Ctrl+Q"));
    // Quitting goes through close, so closeEvent asks about a running job or unsaved work just as
    // it does for the window's close button.
    connect(act.a_quit, &QAction::triggered, this, &QWidget::close);
    // Projects, import, text, shapes and export arrive with their own modules, which connect
    // these entries; until then they are disabled rather than silent.
    connect(act.a_text, &QAction::triggered, this, &MainWindow::add_text);
    connect(act.a_shape, &QAction::triggered, this, &MainWindow::add_shape);
    connect(act.a_export, &QAction::triggered, this, &MainWindow::export_gcode);
    _rebuild_recent();

    QMenu* mv = menuBar()->addMenu("&Pogled");
    act.a_fit = make_action(mv, "Cela rabotna povrsina", QKeySequence("F"));
    // The lambda reads canvas when it is triggered, so it can be connected here although the
    // canvas is made only after the menus.
    connect(act.a_fit, &QAction::triggered, this, [this] { canvas->fit_area(); });
    act.a_console = make_action(mv, "Konzola (poraki od masinata)", QKeySequence("Ctrl+K"));
    act.a_console->setCheckable(true);
    act.a_console->setChecked(false);

    QMenu* me = menuBar()->addMenu("&Uredi");
    act.a_undo = make_action(me, "Vrati (Ctrl+Z)", QKeySequence::Undo);
    connect(act.a_undo, &QAction::triggered, this, &MainWindow::undo);
    act.a_redo = make_action(me, "Povtori (Ctrl+Y)");
    // Two shortcuts for one action, which make_action can't set because it takes a single key
    // sequence.
    act.a_redo->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
    connect(act.a_redo, &QAction::triggered, this, &MainWindow::redo);
    me->addSeparator();
    act.a_cut = make_action(me, "Iseci", QKeySequence::Cut);
    act.a_copy = make_action(me, "Kopiraj", QKeySequence::Copy);
    act.a_paste = make_action(me, "Zalepi", QKeySequence::Paste);
    act.a_dup = make_action(me, "Dupliraj", QKeySequence("Ctrl+D"));
    act.a_selall = make_action(me, "Selektiraj se", QKeySequence::SelectAll);
    connect(act.a_selall, &QAction::triggered, this, &MainWindow::select_all);
    // No shortcut on purpose: a window-wide Delete would also fire while a field is being edited.
    // The key is bound to the canvas in _build_ui.
    act.a_delete = make_action(me, "Izbrisi (Delete)");
    connect(act.a_delete, &QAction::triggered, this, &MainWindow::delete_selected);
    me->addSeparator();
    act.a_rot_r = make_action(me, "Rotiraj 90° desno", QKeySequence("Ctrl+R"));
    // Angles are in degrees, and a negative one turns to the right.
    connect(act.a_rot_r, &QAction::triggered, this, [this] { rotate_selected(-90); });
    act.a_rot_l = make_action(me, "Rotiraj 90° levo", QKeySequence("Ctrl+Shift+R"));
    connect(act.a_rot_l, &QAction::triggered, this, [this] { rotate_selected(90); });
    act.a_rot_180 = make_action(me, "Rotiraj 180°");
    connect(act.a_rot_180, &QAction::triggered, this, [this] { rotate_selected(180); });
    me->addSeparator();
    connect(make_action(me, "Kalibracija na kerf..."), &QAction::triggered, this, &MainWindow::kerf_calibration);

    QMenu* mh = menuBar()->addMenu("&Pomos");
    act.a_about = make_action(mh, "Za programot");
    connect(act.a_about, &QAction::triggered, this, &MainWindow::about);
}

// Holds the same QAction objects as the menus, so enabling, disabling or triggering one acts in
// both places. _build_menus must have run before.
void MainWindow::_build_tool_bar() {
    tb = addToolBar("Alatki");
    tb->setMovable(false);
    tb->addAction(act.a_popen);
    tb->addAction(act.a_save);
    tb->addSeparator();
    tb->addAction(act.a_open);
    tb->addAction(act.a_text);
    tb->addAction(act.a_shape);
    tb->addAction(act.a_export);
    tb->addAction(act.a_fit);
}

void MainWindow::_build_path_items() {
    // One table row per path item. The first field is the address of the member in marks, so the
    // loop below can create the item and store it there; a new mark needs only its member and a
    // row here.
    struct PathLook {
        QGraphicsPathItem** item;
        const char* color;
        double width;
        Qt::PenStyle style;
        double z;
    };
    const PathLook looks[] = {
        {&marks.cut_item, "#ef5350", 1.2, Qt::SolidLine, 20},   {&marks.lead_item, "#ffa726", 1.2, Qt::DashLine, 21},
        {&marks.start_item, "#66bb6a", 2.0, Qt::SolidLine, 22}, {&marks.machine_item, "#ff1744", 2.0, Qt::SolidLine, 30},
        {&marks.trace_item, "#e040fb", 2.5, Qt::SolidLine, 24}, {&marks.done_item, "#00e676", 2.5, Qt::SolidLine, 25},
        {&marks.wire_item, "#ffd740", 2.5, Qt::SolidLine, 31},  {&marks.crossing_item, "#ff1744", 2.0, Qt::SolidLine, 26},
    };
    // A higher z is drawn on top: the planned cut lies lowest at 20, the travelled and finished
    // paths above it, and the two position markers at 30 and 31 above everything else in this
    // table.
    for (const PathLook& s : looks) {
        auto* it = new PathItem;
        // A cosmetic pen keeps its width on the screen whatever the zoom, so thin marks stay
        // visible when the whole area is shown.
        it->setPen(cosmetic_pen(s.color, s.width, s.style));
        it->setZValue(s.z);
        it->setAcceptedMouseButtons(Qt::NoButton);  // clicks go through to the objects
        canvas->scene()->addItem(it);
        *s.item = it;
    }
    // Draws a circle with a cross around (0, 0), so moving the item to a position centres the
    // marker there. For marker(6, 7) the radius is 3 and the arms reach 7 from the centre, 4
    // beyond the circle.
    auto marker = [](double diameter, double arm) {
        QPainterPath p;
        p.addEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
        p.moveTo(-arm, 0);
        p.lineTo(arm, 0);
        p.moveTo(0, -arm);
        p.lineTo(0, arm);
        return p;
    };
    marks.machine_item->setPath(marker(6, 7));
    // These two get their shape right here, so unlike the items with an empty path they would be
    // seen at the origin before there is a position to show.
    marks.machine_item->hide();
    marks.wire_item->setPath(marker(8, 10));
    marks.wire_item->hide();
}

void MainWindow::_build_console() {
    console = new QPlainTextEdit;
    console->setReadOnly(true);
    // Once there are more than 2000 lines, the oldest are dropped from the top, so a long session
    // can't grow the console without bound.
    console->setMaximumBlockCount(2000);
    cmd = new QLineEdit;
    cmd->setPlaceholderText("Racna komanda za GRBL (pr. $$, $X, G0 X10) + Enter");
    cons_w = new QWidget;
    auto* lay = new QVBoxLayout(cons_w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new QLabel("Poraki od masinata (GRBL) i racni komandi:"));
    lay->addWidget(console);
    lay->addWidget(cmd);
}

QWidget* MainWindow::_build_side_panel() {
    auto* stack = new QWidget;
    auto* lay = new QVBoxLayout(stack);
    lay->addWidget(_build_objects_box());
    lay->addWidget(_build_cut_box());
    lay->addWidget(_build_machine_box());
    // The stretch takes up spare height, so the boxes stay together at the top instead of
    // spreading out.
    lay->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(stack);
    // The stack follows the width of the scroll area. That is needed because the horizontal bar is
    // switched off, and anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    guard_wheel(scroll);
    // The job box stands below the scrolled boxes, outside them: STOP is never below the fold.
    auto* side = new QWidget;
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(0, 0, 0, 0);
    // The scrolled part gets all spare height; the job box below takes only what it needs.
    col->addWidget(scroll, 1);
    col->addWidget(_build_job_box());
    _connect_playback();
    side->setMinimumWidth(380);
    side->setMaximumWidth(440);
    return side;
}

// Closing can take two passes. The first asks, saves and, with a machine connected, ignores the
// event and starts letting go of the port; a later close event is accepted only once _closing
// reads done. The closed signal goes out just where the event is accepted.
void MainWindow::closeEvent(QCloseEvent* e) {
    if (_closing != Closing::no) {
        // Asked and saved already; the window goes once the link is done with the machine.
        if (_closing == Closing::done) {
            e->accept();
            emit closed();
        } else
            e->ignore();
        return;
    }
    if (jobs->running()) {
        const auto answer = QMessageBox::question(this, qs(APP_NAME), "Secenjeto e vo tek. Da se zastane i da se izleze?",
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            e->ignore();
            return;
        }
        // Reached only after a yes; any other answer ignores the event and leaves the job running.
        _stop_machine_job();
    } else if (!maybe_save()) {
        e->ignore();
        return;
    }
    // Past the last question that can keep the window open, so a cancelled close writes no
    // settings.
    _save_settings();
    if (!grbl->connected()) {
        e->accept();  // no machine to let go of
        emit closed();
        return;
    }
    // Ignored, not accepted, so that the window and its link stay alive while the port is being
    // closed.
    e->ignore();
    _close_machine_port();
}

void MainWindow::about() {
    const QString title = qs(APP_NAME) + " " + qs(APP_VERSION);
    // The system named in the box depends on which Qt this program was built with, not on the
    // system it is running on.
    const QString os = BUILT_ON_QT6 ? "Windows 10 / 11" : "Windows 7";
    const QString mail = KOLVENA_SUPPORT_EMAIL;
    const QString html = QString("<h3>%1</h3>"
                                 "<p>Verzija za %2. Proektite (.kvn) se isti za dvete verzii.</p>"
                                 "<p>Program za secenje stiropor so zeska zica (X/Y oski, GRBL kontroler).</p>"
                                 "<p>Vnesuvanje SVG / DXF, tekst so fontovi od Windows, postament, delenje na "
                                 "redovi / zborovi / bukvi, kompenzacija na rezot (kerf) i upravuvanje so masinata.</p>"
                                 "<hr><p>Kolvena&nbsp;<a href=\"mailto:%3\">%3</a></p>")
                             .arg(title, os, mail);
    QMessageBox::about(this, title, html);
}

}  // namespace kv
