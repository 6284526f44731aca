// The job box's widgets, their texts and looks, and the enabling rules of its commands.
#include "job_panel.h"

#include "playback_bar.h"
#include "qt_compat.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace kv {

JobPanel::JobPanel(QWidget* parent) : QGroupBox("Secenje", parent) {
    auto* lay = new QVBoxLayout(this);
    auto* run_row = new QHBoxLayout;
    b_start = new QPushButton("▶ Start");
    // The coloured buttons carry their own faces, so their disabled look must be given too.
    b_start->setStyleSheet("QPushButton { background:#2e7d32; color:white; font-weight:bold; padding:8px; }"
                           "QPushButton:disabled { background:#2f3a30; color:#7d8a7e; }");
    b_pause = new QPushButton("⏸ Pauza");
    b_pause->setStyleSheet("padding:8px;");
    b_stop = new QPushButton("■ STOP");
    b_stop->setStyleSheet("QPushButton { background:#c62828; color:white; font-weight:bold; padding:8px; }"
                          "QPushButton:disabled { background:#3d2f2f; color:#8a7d7d; }");
    run_row->addWidget(b_start);
    run_row->addWidget(b_pause);
    run_row->addWidget(b_stop);
    lay->addLayout(run_row);
    cb_selected = new QCheckBox("Samo izbranite");
    cb_selected->setToolTip("Start, izvoz i pregledot gi zemaat samo izbranite objekti");
    lay->addWidget(cb_selected);
    b_resume = new QPushButton("Prodolzi od tuka");
    b_resume->setToolTip(
        "Po prekinato secenje (STOP, greska, izgubena vrska): prodolzi od tockata na patot kade sto stoi "
        "zicata,\nbez start kod i pauza. Se nudi koga masinata e najmnogu 2 mm od patot.");
    b_resume->setEnabled(false);
    lay->addWidget(b_resume);
    progress = new QProgressBar;
    progress->setValue(0);
    lay->addWidget(progress);
    _build_override_row(lay);
    playback = new PlaybackBar;
    lay->addWidget(playback);
    connect(b_start, &QPushButton::clicked, this, &JobPanel::start_requested);
    connect(b_pause, &QPushButton::clicked, this, &JobPanel::pause_requested);
    connect(b_stop, &QPushButton::clicked, this, &JobPanel::stop_requested);
    connect(b_resume, &QPushButton::clicked, this, &JobPanel::resume_requested);
    connect(cb_selected, &QCheckBox::toggled, this, &JobPanel::only_selected_toggled);
    // Esc anywhere in the window stops a running job as the STOP button does; without a job it
    // keeps its usual meanings.
    esc_stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc_stop->setContext(Qt::WindowShortcut);
    esc_stop->setEnabled(false);
    connect(esc_stop, &QShortcut::activated, this, &JobPanel::stop_requested);
}

void JobPanel::_build_override_row(QVBoxLayout* lay) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Brzina:"));
    struct Step {
        const char* caption;
        FeedOverride step;
        const char* tip;
    };
    const Step steps[] = {
        {"-10%", FeedOverride::minus_10, "Pobavno secenje za 10 % (vednas, i dodeka zicata sece)"},
        {"-1%", FeedOverride::minus_1, "Pobavno za 1 %"},
        {"100%", FeedOverride::reset, "Nazad na programiranata brzina"},
        {"+1%", FeedOverride::plus_1, "Pobrzo za 1 %"},
        {"+10%", FeedOverride::plus_10, "Pobrzo za 10 %"},
    };
    for (const Step& s : steps) {
        auto* b = new QPushButton(s.caption);
        b->setToolTip(s.tip);
        b->setMinimumWidth(44);
        b->setEnabled(false);
        const FeedOverride step = s.step;
        connect(b, &QPushButton::clicked, this, [this, step] { emit override_requested(step); });
        override_buttons.push_back(b);
        row->addWidget(b);
    }
    lbl_override = new QLabel("100 %");
    lbl_override->setToolTip("Brzinata sto ja javuva masinata (Ov)");
    lbl_override->setMinimumWidth(48);
    lbl_override->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(lbl_override);
    lay->addLayout(row);
}

void JobPanel::show_state(bool connected, bool running, bool paused, bool have_path) {
    for (QPushButton* b : override_buttons) b->setEnabled(connected);
    b_start->setEnabled(connected && !running && have_path);
    b_pause->setEnabled(running);
    b_pause->setText(paused ? "▶ Prodolzi" : "⏸ Pauza");
    b_stop->setEnabled(connected);
    esc_stop->setEnabled(running);
}

void JobPanel::show_resume(bool can, const QString& tip) {
    b_resume->setEnabled(can);
    b_resume->setToolTip(tip);
}

void JobPanel::show_feed(int percent) { lbl_override->setText(QString("%1 %").arg(percent)); }

void JobPanel::show_progress(int sent, int total) {
    if (progress->maximum() != total) progress->setMaximum(total);
    const int shown = progress->value();
    if (sent == shown) return;
    // Every value given to the bar has it measure its text to decide whether to repaint, which
    // costs about as much as the repaint; between two showings a job moves it by less than a
    // pixel for the most part. The bar's whole width errs on the side of showing.
    const auto percent = [total](qint64 v) { return total > 0 ? v * 100 / total : 0; };
    const qint64 moved = std::abs(static_cast<qint64>(sent) - shown) * std::max(1, progress->width());
    if (sent <= 0 || sent >= total || moved >= total || percent(sent) != percent(shown)) progress->setValue(sent);
}

}  // namespace kv
