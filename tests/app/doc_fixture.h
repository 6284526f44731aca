// A window test that starts from an empty settings store (the scratch one of the test main)
// and has a folder for the files it writes, with small SVG drawings to open.
#pragma once

#include "modal_driver.h"
#include "window_fixture.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace kv::test {

class DocTest : public WindowTest {
protected:
    void SetUp() override {
        QSettings("Kolvena", "Kolvena").clear();
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        QSettings("Kolvena", "Kolvena").clear();
    }

    QString write(const QString& name, const QByteArray& text) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
        f.write(text);
        return path;
    }
    // A w x h mm rectangle, optionally with an open line beside it.
    QString svg(const QString& name, double wd, double ht, bool open_line = false) const {
        QByteArray s = QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1mm\" height=\"%2mm\" "
                               "viewBox=\"0 0 %1 %2\"><rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\"/>")
                           .arg(wd)
                           .arg(ht)
                           .toUtf8();
        if (open_line) s += "<path d=\"M 1 1 L 5 5\" fill=\"none\" stroke=\"black\"/>";
        s += "</svg>";
        return write(name, s);
    }
    QString lines_only_svg(const QString& name) const {
        return write(name, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50mm\" height=\"50mm\" viewBox=\"0 0 50 50\">"
                           "<path d=\"M 0 0 L 40 10\" fill=\"none\" stroke=\"black\"/>"
                           "<path d=\"M 0 20 L 40 30\" fill=\"none\" stroke=\"black\"/></svg>");
    }
    QStringList console_lines() const { return w->console->toPlainText().split('\n', Qt::SkipEmptyParts); }

    QTemporaryDir dir;
};

}  // namespace kv::test
