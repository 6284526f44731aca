// Points Qt's settings store at a throw-away folder, so that tests, benchmarks and tools that
// build the window never read or write the user's real settings. Call before the application.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QtGlobal>

namespace kv::test {

inline void use_scratch_settings(const QString& dir) {
    qputenv("XDG_CONFIG_HOME", dir.toLocal8Bit());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
}

}  // namespace kv::test
