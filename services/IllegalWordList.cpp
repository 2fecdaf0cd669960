#include "services/IllegalWordList.h"

namespace services {

std::vector<std::string> ParseIllegalWordList(std::string_view text) {
    std::vector<std::string> words;
    std::size_t lineStart = text.find('\n');
    if (lineStart == std::string_view::npos) {
        return words; // a header alone: no rows
    }
    ++lineStart;
    // One row per LF after the header's own; the last row runs to the end.
    for (;;) {
        const std::size_t lineEnd = text.find('\n', lineStart);
        const std::string_view line =
            text.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                     : lineEnd - lineStart);
        std::string_view cell = line.substr(0, line.find('\t'));
        const std::size_t last = cell.find_last_not_of(" \t\r\n");
        cell = last == std::string_view::npos ? std::string_view{} : cell.substr(0, last + 1);
        words.emplace_back(cell);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    return words;
}

} // namespace services
