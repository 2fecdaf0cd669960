#pragma once

#include <string>

namespace ui {

struct JumpDlgRequest {
    std::string caption;
    std::string initialText;
    bool digitsOnly = false; // the edit box accepts only digits and has the focus
    bool readOnly = false;
};

// The dialog's end code (1 OK, 2 Cancel) and the edit text, stored in both
// cases; callers use the text only after OK.
struct JumpDlgResult {
    int code = 2;
    std::string text;
};

// `CJumpDlg`: asks for the sentence number a jump leads to.
class JumpDlg {
public:
    virtual ~JumpDlg() = default;
    virtual JumpDlgResult Run(const JumpDlgRequest& request) = 0;
};

} // namespace ui
