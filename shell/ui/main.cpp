#include "shell/ui/TaleloomApp.h"
#include "shell/ui/TreeExportMain.h"

int main(int argc, char** argv) {
    // Tree pictures for scripts: no window, no single-instance lock.
    if (shell::IsTreeExportCommand(argc, argv)) {
        return shell::RunTreeExport(argc, argv);
    }
    return shell::RunTaleloom(argc, argv);
}
