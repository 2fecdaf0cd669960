#include "shell/ui/SyncCommands.h"

#include "library/ui/SyncController.h"
#include "shell/ui/CMainFrame.h"

namespace shell {

void InstallSyncCommands(CMainFrame& frame, library::SyncController& sync) {
    frame.SetHandler(Command::NewBook, [&sync] { sync.NewBook(); });
    frame.SetHandler(Command::OpenBook, [&sync] { sync.Session().OpenBook(0); });
    frame.SetHandler(Command::MyBooks, [&sync] { sync.Session().OpenBook(1); });
    library::BookSession::Hooks& hooks = sync.Session().GetHooks();
    hooks.bookOpened = [&frame](bool newBook) { frame.EnterBookOpened(newBook); };
    hooks.bookClosed = [&frame] { frame.EnterBookClosed(); };
    CMainFrame::Hooks& frameHooks = frame.GetHooks();
    frameHooks.mayClose = [&sync] { return sync.MayClose(); };
    // The threads end at their next check; the frame's grace lets a running
    // upload finish before the program goes.
    frameHooks.closing = [&sync, earlier = std::move(frameHooks.closing)] {
        sync.RequestStop();
        if (earlier) {
            earlier();
        }
    };
}

} // namespace shell
