#pragma once

#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <QString>
#include <functional>

namespace editor {
class CSearchReplaceDlg;
class CTaleloomView;
} // namespace editor

namespace shell {

class CMainFrame;

// Asks the author for a folder; empty when cancelled.
using FolderChooser = std::function<QString()>;

// The frame's commands over the whole tree:
// - "查找..." 32903 and "替换..." 57641 show the search window (created once,
//   owned by the frame, modeless) on its "查找" page emptied or its "替换"
//   page as it was left;
// - "导出预览图..." 32959 asks for a folder (`chooseFolder`; by default the
//   folder dialog "请选择目录...") and writes the tree's pictures there, named
//   after the book, offering another folder after a failure.
// Everything given must live until the frame is gone. Returns the window.
editor::CSearchReplaceDlg* InstallTreeCommands(CMainFrame& frame, editor::CTaleloomView& view,
                                               ui::MessageBox& messages, ui::ClickRecorder& clicks,
                                               FolderChooser chooseFolder = {});

// The path prefix of the tree pictures of a book in `folder`: the folder and
// the book's name, with the characters a file name cannot hold ("/" and NUL)
// made "_", so the name never reaches into another folder.
QString TreePicturePrefix(const QString& folder, const QString& bookName);

} // namespace shell
