// The job box ("Secenje"): start, pause and STOP, continuing a stopped cut, the progress bar
// with the remaining time, the feed override row and the playback controls. It tells what
// the user asks by its signals and shows what the window gives it; it knows no machine.
#pragma once

#include "grbl.h"

#include <QGroupBox>

#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace kv {

class PlaybackBar;

class JobPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit JobPanel(QWidget* parent = nullptr);

    QPushButton *b_start = nullptr, *b_pause = nullptr, *b_stop = nullptr, *b_resume = nullptr;
    // "Samo izbranite": Start, export and the preview take only the selected objects. Off at
    // every start; neither projects nor settings keep it.
    QCheckBox* cb_selected = nullptr;
    QProgressBar* progress = nullptr;
    std::vector<QPushButton*> override_buttons;  // -10 %, -1 %, 100 %, +1 %, +10 %
    QLabel* lbl_override = nullptr;
    PlaybackBar* playback = nullptr;
    QShortcut* esc_stop = nullptr;  // Esc: STOP while a job runs

    // Which job commands are open: start needs the machine idle of jobs and a path, pause a
    // running job, STOP the machine (and Esc while a job runs); the playback waits while a job
    // runs.
    void show_state(bool connected, bool running, bool paused, bool have_path);
    void show_resume(bool can, const QString& tip);
    // The feed override the machine reports, in percent.
    void show_feed(int percent);
    // The job's progress, sent of total lines. The bar takes a new value only when it would
    // show: its percentage changes or it moves by a pixel (or the job is at its start or end).
    void show_progress(int sent, int total);

signals:
    void start_requested();
    void pause_requested();
    void stop_requested();
    void resume_requested();
    void only_selected_toggled(bool on);
    void override_requested(FeedOverride step);

private:
    void _build_override_row(QVBoxLayout* lay);
};

}  // namespace kv
