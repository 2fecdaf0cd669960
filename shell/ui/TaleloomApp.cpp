#include "shell/ui/TaleloomApp.h"

#include "account/ui/EmbeddedBrowser.h"
#include "editor/ui/QtMessageBox.h"
#include "shell/CrashHandler.h"
#include "shell/SingleInstanceLock.h"
#include "shell/ui/TaleloomProgram.h"
#include "support/core/RecentLog.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace shell {

void UseBundledFontConfig() {
    if (std::getenv("FONTCONFIG_FILE") != nullptr) {
        return;
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return;
    }
    const auto conf = exe.parent_path() / "fonts" / "taleloom-fonts.conf";
    if (std::filesystem::exists(conf, error)) {
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
}

namespace {

QtMessageHandler g_qtMessages = nullptr;

// Qt's own warnings join the lines a crash report carries, and still go
// where Qt sends them.
void KeepQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    core::RecentLog::Append("[Qt] " + message.toStdString());
    if (g_qtMessages != nullptr) {
        g_qtMessages(type, context, message);
    }
}

} // namespace

int RunTaleloom(int argc, char** argv) {
    // A server that closes while a request is being written must fail that
    // request, not end the program (libcurl is told not to touch signals).
    std::signal(SIGPIPE, SIG_IGN);
    InstallCrashHandler();
    g_qtMessages = qInstallMessageHandler(KeepQtMessage);
    UseBundledFontConfig();
    account::PrepareEmbeddedBrowser();
    int result = 0;
    {
        QApplication app(argc, argv);
        // Qt's own texts (the edit controls' menus, file dialogs) in Chinese,
        // as the program's own are.
        QTranslator qtTexts;
        if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QApplication::installTranslator(&qtTexts);
        }
        SingleInstanceLock lock("MirvoT1Taleloom");
        if (!lock.Acquired()) {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Yarnly编辑器"),
                            QStringLiteral("程序已经运行!"), QMessageBox::Ok);
            editor::QtMessageBox::Prepare(box);
            box.exec();
            result = -1;
        } else {
            ProgramOptions options;
            // Dumps that earlier runs left go to the platform from here.
            options.crashDumpFolders = CrashDumpFolders();
            TaleloomProgram program(options);
            if (program.Start()) {
                result = QApplication::exec();
            }
        }
    }
    RemoveCrashHandler();
    return result;
}

} // namespace shell
