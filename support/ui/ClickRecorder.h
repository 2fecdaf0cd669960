#pragma once

#include <string_view>

namespace ui {

// The usage-event recorder: one "btn_..." click per user command, with the
// open book's id in decimal or "-1". Returns at once; failures are silent.
class ClickRecorder {
public:
    virtual ~ClickRecorder() = default;
    virtual void RecordClick(std::string_view tag, std::string_view bookId) = 0;
};

} // namespace ui
