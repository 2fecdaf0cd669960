#pragma once

namespace library {
class SyncController;
}

namespace shell {

class CMainFrame;

// Routes "新建", "打开" and "我的作品" to the book procedures, lets the book
// procedures switch the frame between its book-open and book-closed states,
// makes the frame's close wait for the pending-save check (mode 2) and asks
// the synchronisation threads to end when the frame closes. Both must live
// until the frame is gone.
void InstallSyncCommands(CMainFrame& frame, library::SyncController& sync);

} // namespace shell
