#pragma once

#include <string_view>

namespace ui {

// What the general confirmation dialog `CMessageDlg` reports: its end code
// (1 for OK, anything else for cancel) and the state of its check box.
struct MessageDlgResult {
    int code = 2;
    bool checked = false;
};

// `CMessageDlg`: a text, a check box and OK / Cancel. The check box starts
// unticked.
class MessageDlg {
public:
    virtual ~MessageDlg() = default;
    virtual MessageDlgResult Run(std::string_view caption, std::string_view text,
                                 std::string_view checkText) = 0;
};

} // namespace ui
