/*
 * Converts a story wait between its JSON extend, the WaitSettings struct, the node's display text
 * and the wait dialog's values. ParseWaitSettings reads the extend through book::ParseJsonValues,
 * and BuildWaitSettings writes it through SetJsonValue under the same keys, so a built extend
 * parses back to the same numbers and texts. CheckWaitTimeInput validates the dialog's edit texts
 * before it fills ui::WaitTimeValues, which the second BuildWaitSettings then turns into an
 * extend.
 */
#include "editor/WaitSettings.h"

#include "book/JsonValues.h"
#include "editor/TextRules.h"

namespace editor {

namespace {

// An absent member reads as an empty string, so callers need no presence check.
std::string Member(const book::JsonValues& values, const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

} // namespace

WaitSettings ParseWaitSettings(std::string_view extend) {
    WaitSettings spec;
    book::JsonValues values;
    if (extend.empty() || !book::ParseJsonValues(extend, values) ||
        Member(values, "type") != "wait") {
        return spec;
    }
    // kind becomes 1 only once the text has parsed and its type is "wait". A failed parse returns
    // the defaults with kind 0.
    spec.kind = 1;
    spec.hour = ReadDecimal(Member(values, "hour"));
    // Minutes live under "time", the same key BuildWaitSettings writes.
    spec.minute = ReadDecimal(Member(values, "time"));
    spec.second = ReadDecimal(Member(values, "second"));
    spec.text = Member(values, "text");
    spec.finishText = Member(values, "finishtext");
    return spec;
}

// Parses the whole extend only to read its type.
bool IsStoryWait(std::string_view extend) {
    return ParseWaitSettings(extend).kind == 1;
}

// Numbers are stored as decimal strings, because Parse reads every member as a string.
std::string BuildWaitSettings(int hours, int minutes, int seconds, std::string_view text,
                              std::string_view finishText) {
    std::string extend;
    book::SetJsonValue(extend, "type", "wait");
    book::SetJsonValue(extend, "hour", std::to_string(hours));
    book::SetJsonValue(extend, "time", std::to_string(minutes));
    book::SetJsonValue(extend, "second", std::to_string(seconds));
    book::SetJsonValue(extend, "text", text);
    book::SetJsonValue(extend, "finishtext", finishText);
    return extend;
}

std::string BuildWaitSettings(const ui::WaitTimeValues& values) {
    return BuildWaitSettings(values.hours, values.minutes, values.seconds, values.text,
                             values.finishText);
}

std::string WaitDisplayText(const WaitSettings& spec) {
    std::string text = "【" + spec.text + "】\r\n\r\n";
    // Seconds show only when hours and minutes are both 0: {0, 0, 30} gives "30秒以后", {1, 0, 30}
    // gives "1小时过后...", and {0, 0, 0} gives just "以后".
    if (spec.hour == 0 && spec.minute == 0) {
        if (spec.second != 0) {
            text += std::to_string(spec.second) + "秒";
        }
        text += "以后\r\n\r\n";
    } else {
        if (spec.hour != 0) {
            text += std::to_string(spec.hour) + "小时";
        }
        if (spec.minute != 0) {
            text += std::to_string(spec.minute) + "分钟";
        }
        text += "过后...\r\n\r\n";
    }
    text += "【" + spec.finishText + "】";
    return text;
}

std::string CheckWaitTimeInput(std::string_view hours, std::string_view minutes,
                               std::string_view seconds, std::string_view text,
                               std::string_view finishText, ui::WaitTimeValues& values) {
    static const std::string kTimeFormat = "时间格式错误！\r\n时间范围：0~24小时\r\n"
                                           "               0~59分钟\r\n"
                                           "               0~59秒";
    const int h = ReadDecimal(hours);
    const int m = ReadDecimal(minutes);
    const int s = ReadDecimal(seconds);
    // The range check comes first, so an input such as 25 hours gets the format message rather
    // than the zero message.
    if (h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || s > 59) {
        return kTimeFormat;
    }
    if (h == 0 && m == 0 && s == 0) {
        return "请设置剧情等待时间！";
    }
    const std::size_t textLength = Utf16Length(text);
    // Length is counted in UTF-16 units, so each Chinese character of the basic plane counts as
    // one.
    if (textLength == 0 || textLength > 13) {
        return "等待显示文字请输入1~13个汉字、英文或数字";
    }
    const std::size_t finishLength = Utf16Length(finishText);
    if (finishLength == 0 || finishLength > 13) {
        return "等待结束推送文字请输入1~13个汉字、英文或数字";
    }
    // `values` is written only after every check passes, so a refused input leaves it as it was.
    // The empty return means accepted.
    values.hours = h;
    values.minutes = m;
    values.seconds = s;
    values.text = std::string(text);
    values.finishText = std::string(finishText);
    return {};
}

} // namespace editor
