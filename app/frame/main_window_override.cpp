// The job box's feed override row: GRBL's real-time override bytes, and the value the machine
// reports.
#include "main_window.h"

#include "grbl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

// Builds the row of feed override buttons and shows the override that the machine reports. A click
// passes its step to the link and leaves the label alone; the label changes when _update_override
// reads the link's percentage. The buttons start disabled and are collected in override_buttons.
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
        // Copied for the lambda: the steps array is gone by the time a button is clicked.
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

// Needs the label made by _build_override_row, so the row must be built first.
void MainWindow::_update_override() { lbl_override->setText(QString("%1 %").arg(grbl->feed_percent())); }

}  // namespace kv
