/*
 * Normalises the blanks and line breaks of UTF-8 node texts, measures them in UTF-16 units, reads
 * the book's formatting settings from its extendinfo, and checks, prepares and titles the text the
 * node dialog edits. StripIndent is the base of each reshaping: ApplyIndent and CentreBreaks first
 * reduce a text to lone "\n" breaks without indent and then rebuild the breaks, so running them
 * again gives the same result. The settings are parsed from the extendinfo afresh on every call.
 */
#include "editor/TextRules.h"

#include "book/JsonValues.h"

#include <algorithm>
#include <climits>

namespace editor {

namespace {

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// Length of the blank (tab, space or ideographic space) at `at`, or 0.
std::size_t IndentBlankAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return 0;
    }
    if (text[at] == ' ' || text[at] == '\t') {
        return 1;
    }
    return StartsWith(text, at, kIdeographicSpace) ? kIdeographicSpace.size() : 0;
}

// Only "\n" is replaced and a "\r" is copied as it is; callers pass StripIndent's output, which
// holds no "\r".
std::string ReplaceNewlines(std::string_view text, std::string_view with) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') {
            out += with;
        } else {
            out += c;
        }
    }
    return out;
}

// True only for one or more whole ideographic spaces: the byte count must be a multiple of three
// before each three-byte step is compared.
bool IsAllIdeographicSpaces(std::string_view text) {
    if (text.empty() || text.size() % kIdeographicSpace.size() != 0) {
        return false;
    }
    for (std::size_t at = 0; at < text.size(); at += kIdeographicSpace.size()) {
        if (!StartsWith(text, at, kIdeographicSpace)) {
            return false;
        }
    }
    return true;
}

// A missing key gives `missing`; a present one is on unless its value is exactly "0".
bool IsOn(const book::JsonValues& values, const char* key, bool missing) {
    const auto it = values.find(key);
    return it == values.end() ? missing : it->second != "0";
}

} // namespace

std::string StripIndent(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    bool lineStart = true; // at the start of the text or right after "\n"
    while (at < text.size()) {
        // Blanks are dropped only at a line start, one per pass, so blanks inside a line stay.
        // Example: two ideographic spaces then "a\r\n b" becomes "a\nb".
        if (lineStart) {
            if (const std::size_t blank = IndentBlankAt(text, at)) {
                at += blank;
                continue;
            }
        }
        const char c = text[at];
        // A "\r\n" pair is consumed as one break and a lone "\r" becomes one too, so no "\r"
        // reaches the output.
        if (c == '\r') {
            out += '\n';
            at += at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
            lineStart = true;
            continue;
        }
        out += c;
        lineStart = c == '\n';
        ++at;
    }
    return out;
}

std::string ApplyIndent(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Example: "a\nb" becomes indent, "a", "\r\n", indent, "b"; an already indented text gets no
    // second indent, since StripIndent runs first.
    std::string indented(kParagraphIndent);
    indented +=
        ReplaceNewlines(StripIndent(text), std::string("\r\n") + std::string(kParagraphIndent));
    return indented;
}

std::string CentreBreaks(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    return ReplaceNewlines(StripIndent(text), "\r\n");
}

// Only breaks are removed, so a paragraph indent CheckItemText has just put in front survives.
std::string TrimHead(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) {
        ++at;
    }
    return std::string(text.substr(at));
}

std::string TrimTail(std::string_view text) {
    std::size_t end = text.size();
    // Each pass drops one trailing ASCII blank or one ideographic space, so mixed runs go too:
    // "a", an ideographic space, " \r\n" ends as "a".
    for (;;) {
        if (end > 0 && (text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r' ||
                        text[end - 1] == ' ')) {
            --end;
        } else if (end >= kIdeographicSpace.size() &&
                   text.substr(end - kIdeographicSpace.size(), kIdeographicSpace.size()) ==
                       kIdeographicSpace) {
            end -= kIdeographicSpace.size();
        } else {
            break;
        }
    }
    return std::string(text.substr(0, end));
}

std::size_t Utf16Length(std::string_view text) {
    // Counts lead bytes only, skipping 10xxxxxx continuation bytes; "a中😀" is 1 + 1 + 2 = 4 units.
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            units += c >= 0xF0 ? 2 : 1; // four-byte sequences need a surrogate pair
        }
    }
    return units;
}

namespace {

// Characters other than carriage returns, line feeds, tabs, ideographic
// spaces and (unless `spacesCount`) spaces, in UTF-16 units.
std::size_t CountVisible(std::string_view text, bool spacesCount) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\r' || c == '\n' || c == '\t' || (c == ' ' && !spacesCount)) {
            ++at;
            continue;
        }
        if (StartsWith(text, at, kIdeographicSpace)) {
            at += kIdeographicSpace.size();
            continue;
        }
        const auto lead = static_cast<unsigned char>(c);
        // The sequence length comes from the lead byte, so a four-byte character counts two units,
        // as in Utf16Length; ideographic spaces never count, whatever `spacesCount` says.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        count += length == 4 ? 2 : 1;
        at += length;
    }
    return count;
}

} // namespace

std::size_t CountNonBlank(std::string_view text) {
    return CountVisible(text, false);
}

int ReadDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                                text[at] == '\n' || text[at] == '\v' || text[at] == '\f')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Capping at INT_MAX + 1 while digits come keeps the long long from overflowing: "-2147483648"
    // gives exactly INT_MIN, "2147483648" clamps to INT_MAX, and a sign with no digits gives 0.
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

bool IsAlignCenter(const book::CBook& book) {
    book::JsonValues values;
    book::ParseJsonValues(book.GetExtendInfo(), values);
    return IsOn(values, "align_center", false);
}

bool IsSettingOn(const book::CBook& book, std::string_view key) {
    book::JsonValues values;
    book::ParseJsonValues(book.GetExtendInfo(), values);
    return IsOn(values, std::string(key).c_str(), false);
}

void SetSetting(book::CBook& book, std::string_view key, bool on) {
    std::string info = book.GetExtendInfo();
    if (!book::SetJsonValue(info, key, on ? "1" : "0")) {
        // An unreadable extendinfo is replaced rather than left without the
        // setting the author just chose.
        info = "{}";
        book::SetJsonValue(info, key, on ? "1" : "0");
    }
    book.SetExtendInfo(info);
}

bool IsTextIndentInEffect(const book::CBook& book) {
    book::JsonValues values;
    book::ParseJsonValues(book.GetExtendInfo(), values);
    // Centring off and indent on are the defaults, so a book with neither key has the indent in
    // effect; centring on overrides any indent value.
    return !IsOn(values, "align_center", false) && IsOn(values, "text_indent", true);
}

ItemTextCheck CheckItemText(std::string_view typed, bool option, bool indentInEffect) {
    ItemTextCheck check;
    const std::size_t units = Utf16Length(typed);
    // Emptiness counts all units, so spaces or breaks alone pass here; with the indent in effect,
    // one or two ideographic spaces count as empty.
    if (units == 0 || (indentInEffect && units <= 2 && IsAllIdeographicSpaces(typed))) {
        check.message = "不允许为空！";
        return check;
    }
    // The limit counts non-blank units only, so breaks and indent never push a text over it.
    const std::size_t limit = option ? 27 : 300;
    const std::size_t count = CountNonBlank(typed);
    if (count > limit) {
        check.message = "字数超过上限，请重新修改，字数上限为不超过" + std::to_string(limit) +
                        "个字，当前字数为" + std::to_string(count) + "！";
        return check;
    }
    std::string text(typed);
    // Example, a text node with the indent in effect: "中文\n" becomes indent, "中文", "\r\n", indent;
    // TrimTail then drops that trailing indent and break, leaving indent plus "中文".
    if (!option && indentInEffect) {
        text = ApplyIndent(StripIndent(text));
    }
    check.text = TrimTail(TrimHead(text));
    check.accepted = true;
    return check;
}

namespace {

// Carriage returns, tabs and spaces still count; only "\n" is taken off the UTF-16 length.
std::size_t CountOtherThanLineFeeds(std::string_view text) {
    std::size_t lineFeeds = 0;
    for (char c : text) {
        lineFeeds += c == '\n' ? 1 : 0;
    }
    return Utf16Length(text) - lineFeeds;
}

} // namespace

std::string EditDialogText(const ui::ItemEditRequest& request) {
    const std::string_view text = request.text;
    // Only the first "开启剧情" is looked at; it also matches when any two characters, such as
    // kParagraphIndent, come before it.
    const std::size_t start = text.find("开启剧情");
    if (text.find("未命名") != std::string_view::npos || text.starts_with("“双击添加选项文字”") ||
        text.starts_with("“分支”") || text.starts_with("“选项”") ||
        (start != std::string_view::npos &&
         (start == 0 || Utf16Length(text.substr(0, start)) == 2))) {
        return {};
    }
    // Centring is checked before the indent, so a centred book shows no indent even when the
    // request's indent flag is set.
    if (request.alignCenter) {
        return CentreBreaks(text);
    }
    if (request.indentInEffect && !request.option) {
        return ApplyIndent(text);
    }
    return StripIndent(text);
}

std::string EditDialogTitle(const ui::ItemEditRequest& request, std::string_view text) {
    const std::string sentence = std::to_string(request.sentenceNumber);
    if (request.readOnly) {
        return "查看节点 - " + sentence + "  - 此章节已发布或提审";
    }
    std::string title = request.option ? "编辑选项" : "编辑文字";
    if (!request.singlePiece) {
        title += " - 第";
        title += std::to_string(request.chapter + 1);
        title += "章";
    }
    // Example: an option "abc" at chapter index 2, sentence 5, not a single piece, gives "编辑选项 -
    // 第3章 - 第5 句  已输入文字 : 3/27".
    const std::size_t count = request.option ? Utf16Length(text) : CountNonBlank(text);
    title += " - 第";
    title += sentence;
    title += " 句  已输入文字 : ";
    title += std::to_string(count);
    title += request.option ? "/27" : "/300";
    return title;
}

bool WarnsWhileTyping(const ui::ItemEditRequest& request, std::string_view before,
                      std::string_view after) {
    const std::size_t was = Utf16Length(before);
    const std::size_t now = Utf16Length(after);
    // Options and plain text warn on any change that did not shorten the text, so a same-length
    // edit over the limit warns, while the indented case needs growth; an option going from 30 to
    // 29 units does not warn.
    if (request.option) {
        return now >= was && now > 27;
    }
    if (request.indentInEffect) {
        return now > was && CountVisible(after, true) > 300;
    }
    return now >= was && CountOtherThanLineFeeds(after) > 300;
}

TypedText IndentWhileTyping(std::string_view text, std::size_t caret) {
    // A line break typed at the end gets its indent after the caret; so does
    // the start of the text.
    TypedText result{ApplyIndent(text), caret};
    // The two added units are the indent's length. Example: "ab\r\n" with caret 4 becomes eight
    // units with caret 6, after the break and before the new indent; an empty text stays empty and
    // the clamp brings caret 2 back to 0.
    if (text.ends_with("\r\n") || caret < 4) {
        result.caret += 2;
    }
    result.caret = std::min(result.caret, Utf16Length(result.text));
    return result;
}

} // namespace editor
