// launcher: starts the editor from its own folder and ends at once.

#include "launcher/Launcher.h"
#include "launcher/ui/LaunchErrorBox.h"

#include <QApplication>

int main(int argc, char** argv) {
    std::string reason;
    if (!launcher::StartEditor(launcher::OwnFolder() / "taleloom", reason)) {
        QApplication app(argc, argv);
        launcher::ShowLaunchError();
    }
    return 0;
}
