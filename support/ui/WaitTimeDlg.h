#pragma once

#include <string>

namespace ui {

// The values of a story wait as the wait dialog shows and returns them.
struct WaitTimeValues {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    std::string text;       // shown while the reader waits (UTF-8)
    std::string finishText; // pushed to the reader when the wait is over (UTF-8)
};

// `CWaitTimeDlg`. Opens with `values`, and on OK (end code 1142) leaves the
// checked values there; 1143 (or any other code) means cancelled and leaves
// `values` unspecified. The dialog refuses bad input itself
// (editor::CheckWaitTimeInput) and stays open until the values are valid.
class WaitTimeDlg {
public:
    static constexpr int kOk = 1142;
    static constexpr int kCancel = 1143;

    virtual ~WaitTimeDlg() = default;
    virtual int Run(WaitTimeValues& values) = 0;
};

} // namespace ui
