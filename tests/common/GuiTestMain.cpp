// main() of the GUI tests: one QApplication on the offscreen platform, with
// test-mode standard paths so that no test touches the real home folder, and
// the program's own font configuration, so that "宋体" is the face the
// program draws with.

#include "tests/common/SuiteExit.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A peer that closes while a test still writes must fail that write, not
    // kill the whole program.
    std::signal(SIGPIPE, SIG_IGN);
    testkit::RemoveStaleTempDirs();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE")) {
        qputenv("FONTCONFIG_FILE", TALELOOM_FONTS_CONF);
    }
    QStandardPaths::setTestModeEnabled(true);
    // The embedded browser's needs (as the program's start-up meets them):
    // shared OpenGL contexts, and no Chromium sandbox only when running as
    // root, where it would refuse to start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return testkit::SuiteExitCode(RUN_ALL_TESTS());
}
