// The main window: the frame that builds the canvas, the side panel's boxes (app/panels), the
// menus, the dimension bar and the console, and wires them to the document (app/document), the
// job controller (app/job) and the machine link; the commands that need a dialog or a message
// box live here, the state they work on in those parts.
//
// Its commands live in sources by topic: main_window_frame.cpp (construction, menus, console,
// side panel, closing), main_window_panels.cpp (making and wiring the boxes),
// main_window_objects.cpp (selection, fields, handles, transforms), main_window_document.cpp
// (opening files, the views following the document, undo), main_window_clipboard.cpp (copy,
// cut, paste, duplicate), main_window_sources_*.cpp (text, shapes, images),
// main_window_compose.cpp (weld, split, compose), main_window_project.cpp (projects, title,
// settings), main_window_preview.cpp and main_window_playback.cpp (the path, export,
// playback), main_window_machine.cpp and main_window_job.cpp (the link, the console, jobs) and
// main_window_kerf.cpp (kerf calibration).
#pragma once

#include "doc_edits.h"
#include "document.h"
#include "gcode.h"
#include "geometry.h"
#include "nudge.h"
#include "obj_item.h"
#include "path_planning.h"
#include "path_playback.h"
#include "plan_worker.h"
#include "project_file.h"
#include "ui_factory.h"

#include <QMainWindow>
#include <QMap>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsPathItem;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace kv {

class Canvas;
class Grbl;
class JobController;
class CutPanel;
class JobPanel;
class ObjectsPanel;
class MachinePanel;
class PlaybackBar;
class TraceLine;

// The selection's bounding box (mm) and the selected items in document order.
struct Selection {
    std::optional<Box> box;  // absent when nothing is selected
    std::vector<ObjItem*> items;
};

// A resize drag: the selection's box at the press and each object's placement then.
struct ResizeDrag {
    Box box;
    struct Start {
        ObjItem* item;
        double x, y, sx, sy;  // mm, mm, factors
    };
    std::vector<Start> start;
};

// A rotation drag: the centre (mm), the pointer's start angle (radians) and deep copies of
// the objects at the press.
struct RotateDrag {
    double cx, cy, a0;
    std::vector<ObjItem*> items;
    std::vector<CutObject> start;
};

using HandleDrag = std::variant<std::monostate, ResizeDrag, RotateDrag>;

// The menu and tool bar commands, made by the menus and wired where their work lives.
struct MenuActions {
    QAction *a_new = nullptr, *a_popen = nullptr, *a_save = nullptr, *a_saveas = nullptr;
    QAction *a_open = nullptr, *a_text = nullptr, *a_shape = nullptr, *a_export = nullptr, *a_quit = nullptr;
    QAction *a_fit = nullptr, *a_console = nullptr;
    QAction *a_undo = nullptr, *a_redo = nullptr, *a_cut = nullptr, *a_copy = nullptr, *a_paste = nullptr, *a_dup = nullptr;
    QAction *a_selall = nullptr, *a_delete = nullptr, *a_rot_r = nullptr, *a_rot_l = nullptr, *a_rot_180 = nullptr;
    QAction* a_about = nullptr;
};

// How the window opens on a screen whose free area (without task bars) is available: at its
// designed size where that fits, else filling the area, maximised.
struct WindowFit {
    QSize size;
    bool maximised = false;
};
WindowFit window_fit(const QRect& available);

class MainWindow : public QMainWindow, public HandleOwner {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // ---- document and state ----
    QSettings settings;
    Document& doc() { return _doc; }
    const Document& doc() const { return _doc; }
    std::vector<ObjItem*> items;  // document order = list rows = project order = planner order
    CutPath segs;
    bool _updating = false;  // the window writes into its own controls; their handlers ignore it
    std::vector<Point> trace;
    QString start_code, end_code;
    // The codes came with an opened project (and were not edited since): a job start shows
    // where they differ from the user's own, the settings' "start_code" and "end_code".
    bool codes_from_project = false;
    Grbl* grbl = nullptr;  // the machine link, made in the constructor and kept for life
    JobController* jobs = nullptr;  // the life of the jobs on that link
    QTimer* preview_timer = nullptr;
    // A plan still under way this long after it began is announced in the info text; quicker
    // ones are drawn without the text flickering in and out (and the panel re-laid out twice).
    QTimer* planning_hint = nullptr;
    QTimer* title_timer = nullptr;

    // ---- frame ----
    Canvas* canvas = nullptr;
    std::vector<QGraphicsItem*> handles;  // 8 Handles (0-7), then the RotHandle (8)
    HandleDrag _hdrag;
    QToolBar* tb = nullptr;
    QMenu* m_recent = nullptr;
    MenuActions act;
    QPlainTextEdit* console = nullptr;
    QLineEdit* cmd = nullptr;
    QWidget* cons_w = nullptr;
    PathItems marks;

    // ---- objects box and dimension bar ----
    ObjectsPanel* objects_panel() const { return _objp; }
    QLabel* dim_label = nullptr;
    QMap<QDoubleSpinBox*, QDoubleSpinBox*> top_spins;  // objects box field -> its bar field
    QCheckBox* top_lock = nullptr;

    // ---- the side panel's boxes ----
    CutPanel* cut_panel() const { return _cutp; }
    // ---- machine and job boxes ----
    MachinePanel* machine_panel() const { return _machp; }
    // The job box with its playback controls.
    JobPanel* job_panel() const { return _jobp; }
    PlaybackBar* playback() const;

    // ---- projects (the project files add the rest) ----
    // Opens a project file; failures are reported to the user, never thrown.
    void open_project(const QString& path);

    // ---- frame ----
    void about();
    // Shows the window by window_fit for the screen's free area, centred in it when not
    // maximised.
    void show_fitted(const QRect& available);

    // ---- selection, properties, handles, transforms ----
    void on_item_moved(ObjItem* item);
    void on_scene_selection();
    void on_list_selection(int row);
    Selection _sel_bbox() const;
    void update_handles();
    void sync_props();
    // Applies one objects-box field to the first selected object (no undo step).
    void apply_prop(QDoubleSpinBox* field);
    // A dimension bar field changed; field is the objects-box field it stands for.
    void top_changed(QDoubleSpinBox* field, double value);
    void handle_press(int idx, QPointF scene_pos) override;
    void handle_move(int idx, QPointF scene_pos, bool snap = false) override;
    void handle_release() override;
    void rotate_selected(double angle);
    // o becomes s turned by ang degrees about (cx, cy) (mm); depends on its arguments only.
    static void _rotate_obj(CutObject& o, const CutObject& s, double ang, double cx, double cy);
    void _keep_inside(const std::vector<ObjItem*>& list);
    void mirror_selected(bool vertical = false);

    // ---- document: adding, removing, undo ----
    ObjItem* selected_item() const;
    std::vector<ObjItem*> selected_items() const;
    // Centres obj in the work area (no undo step).
    void place_new(CutObject& obj) const;
    // True (with a warning box "{context}\n\n{message}", titled title) when an object lies
    // beyond the work area's reach; import, paste and text take nothing then.
    bool _refuse_too_far(const std::vector<CutObject>& objects, const QString& title, const QString& context);
    // Takes an undo snapshot, then _add_object.
    void add_object(CutObject obj);
    void _add_object(CutObject obj);
    void _remove_item(ObjItem* item);
    void undo();
    // Arrow keys on the canvas: moves the selection by (dx, dy) mm, one undo step per burst.
    void nudge_selected(double dx, double dy);
    // Brings back what the last undo took away (until a new change is made).
    void redo();
    void delete_selected();
    void select_all();

    // ---- document: open, clipboard, text editing (main_window_document.cpp and neighbours) ----
    // Asks for drawings and images and places each one (one undo step per placed file).
    void open_files();
    // open_files after its dialog: each path in order, failures warned and skipped.
    void _open_paths(const QStringList& paths);
    void duplicate_selected();
    // True when something was copied.
    bool copy_selected();
    void cut_selected();
    void paste();
    // obj appended at the end of the document, with its item and list row; nothing is
    // selected and no preview is scheduled (opening a project adds many).
    ObjItem* _append_item(CutObject obj);
    // The scene's selection into the document.
    void _pull_selection();
    // The views (canvas items, list rows) following the document's signals.
    void _connect_views();
    void _on_added(std::size_t row);
    void _on_removing(std::size_t row);
    void _on_doc_selection();

    // ---- object sources: text, shapes, images (main_window_sources_*.cpp) ----
    void add_text();
    void add_shape();
    // Opens the text dialog on a text object's parameters; anything else is left alone.
    void edit_text(ObjItem* item);
    // The image branch of open_files: trace dialog, then place, add and log.
    void _open_image(const QString& path);

    // ---- weld, split, compose (main_window_compose.cpp) ----
    void weld_selected();
    // Asks for the options, then _compose.
    void compose_selected();
    // Lines the selected objects up (and, with the bar, welds them onto it); no dialog.
    void _compose(const ComposeOptions& c);
    // kind: "lines", "words", "letters" or "pieces"; splits the current item.
    void split_selected(const std::string& kind);
    void _update_split_menu();
    void _connect_compose_commands();

    // ---- projects and settings (main_window_project.cpp) ----
    // Entries kept in the recent projects list.
    static constexpr std::size_t RECENT_MAX = 10;
    CutSettings _cut_dict() const;
    // Sets the controls from the fields present; absent fields leave their control alone.
    void _apply_cut(const CutSettings& c);
    QString _fingerprint() const;
    bool is_dirty() const;
    void _clear_objects();
    void new_project();
    // Asks for a project with the file dialog and opens it.
    void open_project();
    bool save_project();
    bool save_project_as();
    bool _write_project(const QString& path);
    QStringList _recent() const;
    void _add_recent(const QString& path);
    void _forget_recent(const QString& path);
    void _rebuild_recent();
    // The title for a known state (the fingerprint of a large drawing is not free).
    void _set_title(bool dirty);
    // open_project after maybe_save and the dialog: read, then replace the document.
    void _load_project(const QString& path);
    // Connects the file, clipboard and project commands (construction, after the panels).
    void _connect_document();

    // ---- cut settings, preview, playback, export (main_window_preview.cpp) ----
    // True when the last planning failed: segs no longer matches the drawing, so export and
    // job start refuse instead of using it.
    bool path_stale = false;
    // The program for the current path, as the export writes it and a job sends it.
    GcodeProgram make_gcode() const;
    // Why the last planning failed (empty while the path is fresh).
    QString path_error;
    // The planning step the preview runs (its planner may be replaced by tests).
    PathPlanning planning;
    void clear_trace();
    // The planning thread behind the preview timer (app/document/plan_worker.h).
    PlanWorker* plans = nullptr;
    // What a planning run takes: the document's objects and the cut settings, copied.
    PlanRequest _plan_request() const;
    // The preview timer's run: the plan goes to the thread; "Planiranje..." follows in the
    // info text when the plan is still under way after planning_hint's interval.
    void start_preview();
    // A planning outcome shown: the path drawn with its info text, or the failure.
    void _show_plan(PlanOutcome o);
    void _show_planning();  // the info text's "Planiranje…" for a plan still under way
    // Plans from scratch, reusing no kerf, on this thread (a plan still running on the
    // planning thread is dropped): the export (and a job) get exactly what kolvena-cli would
    // write for the same objects and settings.
    void plan_fresh();
    // The leads of segs that run through another piece (drawn as red crosses, warned about).
    LeadCrossings crossings;
    // What the items and the info text show of segs: made with the plan, on its thread.
    PathDrawing drawn;
    // drawn made from segs on this thread, then shown.
    void _draw_path();
    // The cut and lead items from drawn, and the crossing marks.
    void _show_drawing();
    // The info label's text for segs (measured in drawn): length, estimate, legend, outside warning.
    QString _path_info() const;
    // Menu and tool bar "Izvezi G-kod...": fresh path, file dialog, write, messages.
    void export_gcode();
    // Writes the program to path through a temporary file that is synced and renamed into
    // place, so a failure never leaves half a file; false with the reason in error.
    bool write_gcode(const QString& path, QString& error) const;

    // Playback of the planned path without a machine (app/canvas/path_playback.h).
    PathPlayback* player = nullptr;
    void _connect_playback();
    void pv_reset();

    // ---- machine panel and job control (main_window_machine.cpp) ----
    TraceLine* trace_line = nullptr;  // draws `trace` inside trace_item, one point per report
    // Fills the port list from the link's, keeping the selected (or the stored) port.
    void refresh_ports();
    void toggle_connect();
    void jog(int dx, int dy);
    void go_zero();
    void send_manual();
    void edit_codes();
    // The link's status report: state word and work position (mm).
    void on_status(const QString& state, double x, double y);
    // A report without the work position: the state with "X: ?" and "Y: ?".
    void on_status_unknown(const QString& state);
    // Job control (main_window_job.cpp): the questions, and the controller's reports shown.
    void _connect_jobs();
    // True when refused (a JobController::Refusal), with its box.
    bool _refused(int refusal);
    // The start confirmation's question, with the project's codes where they differ.
    QString _start_question() const;
    void start_job();
    void toggle_pause();
    void stop_job();
    void resume_job();
    void _on_job_finished(bool ok, const QString& message);
    // Adds a reported position to the travelled path unless it repeats the last one.
    void _trace_append(double x, double y);

    // ---- hot-wire craft: corner pauses, continuing a cut, kerf calibration ----
    CornerDwell _corner_dwell() const;
    // Edit menu "Kalibracija na kerf...": places the test piece, then the dialog.
    void kerf_calibration();

    // ---- preview (main_window_preview.cpp), title (main_window_project.cpp), enabled states
    // (main_window_machine.cpp) ----
    void schedule_preview();
    // Plans now on this thread (after the planning thread's run ends) and shows the result.
    void update_preview();
    void _update_title();
    void update_ui();
    void on_area_changed();

    // ---- machine link (main_window_machine.cpp) ----
    // The console's one entry point; error lines open the console and reach the status bar.
    void log(const QString& text);

signals:
    // The window has closed for good (after the link let go of the machine): start-up ends the
    // event loop on it, since a window hidden before its close does not count as the last one.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Document _doc;
    NudgeBurst _nudge{_doc};
    ObjectsPanel* _objp = nullptr;
    CutPanel* _cutp = nullptr;
    JobPanel* _jobp = nullptr;
    MachinePanel* _machp = nullptr;
    // Closing lets the link finish first: the window hides, and closes for good once the link
    // reports the port closed (a STOP's pending reset sent).
    enum class Closing { no, waiting, done } _closing = Closing::no;

    void _build_ui();
    void _build_menus();
    void _build_tool_bar();
    void _build_path_items();
    void _build_canvas_keys();
    void _build_console();
    QWidget* _build_side_panel();
    QWidget* _build_objects_box();
    QWidget* _build_cut_box();
    QWidget* _build_machine_box();
    QWidget* _build_job_box();
    void _build_dim_bar();
    void _load_settings();
    void _save_settings();
    bool maybe_save();
    void _connect_link();
    void _stop_machine_job();
    // Hides the window and has the link close its port without blocking; the link's port_closed
    // then closes the window for good.
    void _close_machine_port();
    void _place_handles(const Box& b);
};

}  // namespace kv
