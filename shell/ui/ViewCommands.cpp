/*
 * Connects the frame's text commands and its enabled-state hook to the view's settings.
 */
#include "shell/ui/ViewCommands.h"

#include "editor/ui/CTaleloomView.h"
#include "shell/ui/CMainFrame.h"

namespace shell {

void InstallViewCommands(CMainFrame& frame, editor::CTaleloomView& view) {
    frame.GetHooks().textCentred = [&view] { return view.IsTextCentred(); };
    frame.SetHandler(Command::AlignCenter, [&view] { view.SetAlignCenter(true); });
    frame.SetHandler(Command::AlignLeft, [&view] { view.SetAlignCenter(false); });
    frame.SetHandler(Command::TextIndent, [&view] { view.SetTextIndent(true); });
    frame.SetHandler(Command::NoTextIndent, [&view] { view.SetTextIndent(false); });
    // Ctrl+Enter: the editor's confirm key, which goes on writing after the
    // node just added.
    frame.SetHandler(Command::ConfirmKey,
                     [&view] { view.Engine().OnCommand(Command::ConfirmKey); });
    // The frame is the connection's context, so the connection ends with the frame. The call after
    // it sets the commands' states from the view's starting settings.
    QObject::connect(&view, &editor::CTaleloomView::TextSettingsChanged, &frame,
                     [&frame] { frame.TextAlignmentChanged(); });
    frame.TextAlignmentChanged();
}

} // namespace shell
