// The job box's feed override row (GRBL's real-time override bytes, the value the machine
// reports) and the remaining time shown in the progress bar.
#include "main_window.h"

#include "grbl.h"
#include "job_eta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

void MainWindow::_build_override_row(QVBoxLayout* lay) {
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
        connect(b, &QPushButton::clicked, this, [this, step] { grbl->feed_override(step); });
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

void MainWindow::_update_override() { lbl_override->setText(QString("%1 %").arg(grbl->feed_percent())); }

void MainWindow::_eta_start(const QStringList& lines) {
    eta = std::make_unique<JobEta>(lines, grbl->is_sim() ? grbl->sim_speed() : 1.0);
    eta->start(JobEta::now());
    progress->setFormat("%p% - " + eta->remaining_text(JobEta::now()));
}

void MainWindow::_eta_progress(int sent) {
    if (!eta) return;
    eta->on_progress(sent, JobEta::now());
    progress->setFormat("%p% - " + eta->remaining_text(JobEta::now()));
}

void MainWindow::_eta_status(const QString& state, double x, double y) {
    if (!eta) return;
    eta->on_status(state, x, y, JobEta::now(), grbl->feed_percent());
    progress->setFormat("%p% - " + eta->remaining_text(JobEta::now()));
}

void MainWindow::_eta_end() {
    eta.reset();
    progress->setFormat("%p%");
}

}  // namespace kv
