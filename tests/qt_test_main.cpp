// main() for Qt-dependent tests: an off-screen QApplication under a test organisation name.
#include <gtest/gtest.h>

#include "support/scratch_settings.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings go to a throw-away folder, never to the user's own store.
    QTemporaryDir settings_dir;
    kv::test::use_scratch_settings(settings_dir.path());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("KolvenaTest");
    QApplication::setApplicationName("KolvenaTest");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
