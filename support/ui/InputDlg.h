#pragma once

#include <string>

namespace ui {

// What the single-text dialog `CInputDlg` opens with.
struct InputDlgRequest {
    std::string caption = "请输入...";
    std::string text;        // shown in the edit box when it opens
    bool digitsOnly = false; // the edit box accepts only digits
    bool readOnly = false;   // the edit box cannot be changed
};

// The end code (1 OK, 2 Cancel) and the edit box's text, copied back in both
// cases; callers use the text only after OK.
struct InputDlgResult {
    int code = 2;
    std::string text;
};

// `CInputDlg`: asks for, or shows, one text (chapter names, the chapter mode
// warning).
class InputDlg {
public:
    static constexpr int kOk = 1;

    virtual ~InputDlg() = default;
    virtual InputDlgResult Run(const InputDlgRequest& request) = 0;
};

} // namespace ui
