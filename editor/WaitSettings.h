#pragma once

#include "support/ui/WaitTimeDlg.h"

#include <string>
#include <string_view>

namespace editor {

// A story wait: a text node whose extend is a JSON object with "type" "wait"
// and the string members "hour", "time" (minutes), "second", "text" and
// "finishtext".
struct WaitSettings {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int kind = 0; // 1 for a wait, 0 otherwise
    std::string text;
    std::string finishText;
};

// Reads an item's extend. An extend that is empty, not a JSON object, or has
// no "type" equal to "wait" gives kind 0; missing numbers stay 0.
WaitSettings ParseWaitSettings(std::string_view extend);
bool IsStoryWait(std::string_view extend);

// The extend of a wait, members sorted by key as SetJsonValue writes them.
std::string BuildWaitSettings(int hours, int minutes, int seconds, std::string_view text,
                              std::string_view finishText);
std::string BuildWaitSettings(const ui::WaitTimeValues& values);

// The node text of a wait: the waiting text in brackets, the time ("N秒以后"
// when hours and minutes are 0, else "N小时M分钟过后..." without the seconds)
// and the finish text in brackets, separated by blank lines.
std::string WaitDisplayText(const WaitSettings& spec);

// The OK rules of the wait dialog, on the texts of its edit boxes: hours 0 to
// 24, minutes and seconds 0 to 59, not all zero, and both texts 1 to 13
// UTF-16 units long. Returns the refusal message, or "" and the values in
// `values`.
std::string CheckWaitTimeInput(std::string_view hours, std::string_view minutes,
                               std::string_view seconds, std::string_view text,
                               std::string_view finishText, ui::WaitTimeValues& values);

} // namespace editor
