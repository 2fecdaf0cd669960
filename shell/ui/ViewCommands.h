#pragma once

namespace editor {
class CTaleloomView;
}

namespace shell {

class CMainFrame;

// Routes the frame's text setting commands to the story tree view:
// "居中" 32918 and "不居中" 32919 centre or left-align the book's text,
// "首行缩进" 32924 and "首行对齐" 32925 turn the paragraph indent on or off,
// and Ctrl+Enter 32938 continues writing after the node just added.
// The frame asks the view whether the text is centred for the commands'
// enabled states, and refreshes them whenever the view changes a setting.
// Both must live until the frame is gone.
void InstallViewCommands(CMainFrame& frame, editor::CTaleloomView& view);

} // namespace shell
