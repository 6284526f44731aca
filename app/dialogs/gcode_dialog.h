// The dialog for the start and end G-code that the writer puts around the cut path.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace kv {

class GcodeDialog : public QDialog {
    Q_OBJECT
public:
    GcodeDialog(QWidget* parent, const QString& start_code, const QString& end_code);

    // The texts as edited, unchanged (no trimming).
    QString start_code() const;
    QString end_code() const;

    QPlainTextEdit* ed_start = nullptr;
    QPlainTextEdit* ed_end = nullptr;
};

}  // namespace kv
