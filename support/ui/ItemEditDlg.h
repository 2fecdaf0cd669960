#pragma once

#include <string>

namespace ui {

// What the node text dialog `CItemEditDlg` is opened with.
struct ItemEditRequest {
    std::string text; // the node's stored text (UTF-8)
    int sentenceNumber = 0;
    bool readOnly = false;
    bool singlePiece = false;
    int chapter = 0;
    bool option = false;         // an option node (27-character limit) rather than text (300)
    bool indentInEffect = false; // "text_indent" on and "align_center" off
    bool alignCenter = false;
};

// The end code (1143 OK, 2 Cancel) and, after OK, the finished text.
struct ItemEditResult {
    int code = 2;
    std::string text;
};

// `CItemEditDlg`: edits the text of one node. On OK the dialog has already
// applied the length rules and the normalisation of editor::CheckItemText.
class ItemEditDlg {
public:
    static constexpr int kOk = 1143;

    virtual ~ItemEditDlg() = default;
    virtual ItemEditResult Run(const ItemEditRequest& request) = 0;
};

} // namespace ui
