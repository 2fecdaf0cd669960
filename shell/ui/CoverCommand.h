#pragma once

#include "publishing/ui/CBookCoverDlg.h"
#include "support/ui/MessageBox.h"

namespace editor {
class CTaleloomView;
}

namespace shell {

class CMainFrame;

// Installs the cover command 32819: the cover dialog for the open book,
// which stores a new cover on the book's entry. Nothing happens without an
// open book or without its entry in the author's book list. Everything
// given must live until the frame is gone.
void InstallCoverCommand(CMainFrame& frame, publishing::CoverServices services,
                         editor::CTaleloomView& view, ui::MessageBox& messages);

} // namespace shell
