#include "book/XmlElementLine.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace book {

namespace {

// Bytes that end the plain stretch of a value: the quote, an escape, and what
// the writer never leaves in a value (control bytes pugixml would turn into
// spaces, and '<').
constexpr std::array<bool, 256> MakeSpecial() {
    std::array<bool, 256> special{};
    for (int c = 0; c < 32; ++c) {
        special[static_cast<std::size_t>(c)] = true;
    }
    special['"'] = true;
    special['&'] = true;
    special['<'] = true;
    return special;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

// Names as XML allows them to start and go on, narrowed to what the writer
// uses.
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Whether any of `size` bytes is a control byte, '&' or '<'. Most values hold
// nothing to undo: eight bytes a step tell, instead of a look-up per byte.
bool HasSpecial(const char* bytes, std::size_t size) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // A byte below n (n <= 128), or a zero byte, sets its high bit here.
    auto below = [](std::uint64_t v, std::uint64_t n) { return (v - kOnes * n) & ~v & kHighs; };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes + i, 8);
        if ((below(v, 32) | below(v ^ (kOnes * '&'), 1) | below(v ^ (kOnes * '<'), 1)) != 0) {
            return true;
        }
    }
    for (; i < size; ++i) {
        if (kSpecial[static_cast<unsigned char>(bytes[i])]) {
            return true;
        }
    }
    return false;
}

bool IsNameByte(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// Length of the escape at the start of `text` (which begins with '&') and the
// byte it stands for; 0 when it is not one of the writer's.
std::size_t Escape(std::string_view text, char& byte) {
    struct Named {
        std::string_view text;
        char byte;
    };
    static constexpr Named kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const Named& named : kNamed) {
        if (text.starts_with(named.text)) {
            byte = named.byte;
            return named.text.size();
        }
    }
    // "&#9;" or "&#09;" to "&#31;": the control bytes, as decimal references.
    if (text.size() >= 4 && text[1] == '#' && text[2] >= '0' && text[2] <= '9') {
        int value = text[2] - '0';
        std::size_t at = 3;
        if (text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (at < text.size() && text[at] == ';' && value >= 1 && value < 32) {
            byte = static_cast<char>(value);
            return at + 1;
        }
    }
    return 0;
}

} // namespace

bool XmlElementLine::ParseInt(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    constexpr std::size_t kMostDigits = 18;
    if (text.empty() || text.size() > kMostDigits) {
        return false;
    }
    long long result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    // Out of range, pugixml gives the nearest limit.
    constexpr long long kMost = std::numeric_limits<int>::max();
    if (negative) {
        value = result > kMost + 1 ? std::numeric_limits<int>::min() : static_cast<int>(-result);
    } else {
        value = result > kMost ? std::numeric_limits<int>::max() : static_cast<int>(result);
    }
    return true;
}

bool XmlElementLine::ReadValue(std::string_view line, std::size_t& at, std::string& decoded,
                               std::string_view& value) {
    const std::size_t start = at;
    const void* quote = std::memchr(line.data() + at, '"', line.size() - at);
    if (quote == nullptr) {
        return false;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(quote) - line.data());
    if (!HasSpecial(line.data() + start, end - start)) {
        value = line.substr(start, end - start);
        at = end + 1;
        return true;
    }
    // The closing quote stops every stretch: no escape holds one.
    decoded.clear();
    while (true) {
        const std::size_t run = at;
        while (!kSpecial[static_cast<unsigned char>(line[at])]) {
            ++at;
        }
        decoded.append(line.data() + run, at - run);
        if (line[at] == '"') {
            value = decoded;
            ++at;
            return true;
        }
        if (line[at] != '&') {
            return false;
        }
        char byte = 0;
        const std::size_t length = Escape(line.substr(at), byte);
        if (length == 0) {
            return false;
        }
        decoded += byte;
        at += length;
    }
}

bool XmlElementLine::Read(std::string_view line) {
    m_attributes.clear();
    std::size_t at = 0;
    while (at < line.size() && line[at] == '\t') {
        ++at;
    }
    m_depth = static_cast<int>(at);
    if (at >= line.size() || line[at] != '<') {
        return false;
    }
    ++at;
    m_end = at < line.size() && line[at] == '/';
    if (m_end) {
        ++at;
    }
    const std::size_t nameStart = at;
    if (at >= line.size() || !IsNameStart(line[at])) {
        return false;
    }
    while (at < line.size() && IsNameByte(line[at])) {
        ++at;
    }
    if (at == nameStart) {
        return false;
    }
    m_name = line.substr(nameStart, at - nameStart);
    if (m_end) {
        m_empty = false;
        return at + 1 == line.size() && line[at] == '>';
    }
    while (true) {
        if (at + 1 == line.size() && line[at] == '>') {
            m_empty = false;
            return true;
        }
        if (at + 3 == line.size() && line.substr(at) == " />") {
            m_empty = true;
            return true;
        }
        // ` name="value"`
        if (at >= line.size() || line[at] != ' ') {
            return false;
        }
        ++at;
        const std::size_t attributeStart = at;
        if (at >= line.size() || !IsNameStart(line[at])) {
            return false;
        }
        while (at < line.size() && IsNameByte(line[at])) {
            ++at;
        }
        if (at == attributeStart || at + 2 > line.size() || line[at] != '=' ||
            line[at + 1] != '"') {
            return false;
        }
        const std::string_view name = line.substr(attributeStart, at - attributeStart);
        at += 2;
        const std::size_t slot = m_attributes.size();
        if (m_decoded.size() <= slot) {
            m_decoded.resize(slot + 1);
        }
        std::string_view value;
        if (!ReadValue(line, at, m_decoded[slot], value)) {
            return false;
        }
        m_attributes.push_back({name, value});
    }
}

} // namespace book
