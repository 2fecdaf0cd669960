/*
 * Reads the six review limits from an XML rule text, each element found replacing its whole pair
 * from two numeric attributes. ParseConfigNumber reads those numbers, taking an optional sign and
 * a 0x prefix and clamping to the int range.
 */
#include "services/ReviewLimits.h"

#include "services/ConfigXml.h"
#include "support/core/PugiMemoryPool.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <pugixml.hpp>

namespace services {

namespace {

// Calls core::InstallPugiMemoryPool during this file's static initialisation; the constant only
// gives the call a place to run.
const bool kReviewLimitsPool = core::InstallPugiMemoryPool();

} // namespace

bool ParseConfigNumber(std::string_view text, int& out) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size check keeps "0x" alone decimal, so from_chars stops after its "0" and the call
    // fails. The prefix is looked for after the sign, so "-0x10" gives -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // from_chars takes no sign or spaces for an unsigned type, so "--5" or " 7" stops short of the
    // end and fails.
    if (result.ptr != text.data() + text.size()) {
        return false;
    }
    // An overlong run of digits still reaches the end but overflows; it becomes the largest
    // magnitude so the clamps below pick the int limit.
    if (result.ec == std::errc::result_out_of_range) {
        magnitude = std::numeric_limits<std::uint64_t>::max();
    } else if (result.ec != std::errc()) {
        return false;
    }
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<int>::max();
    if (negative) {
        // A negative value may reach one past int's maximum: "-2147483648" gives INT_MIN exactly,
        // and anything larger clamps to it.
        out = magnitude > kMaxPositive + 1
                  ? std::numeric_limits<int>::min()
                  : static_cast<int>(-static_cast<std::int64_t>(magnitude));
    } else {
        out = magnitude > kMaxPositive ? std::numeric_limits<int>::max()
                                       : static_cast<int>(magnitude);
    }
    return true;
}

bool ApplyReviewLimitsXml(std::string_view text, ReviewLimits& limits) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
        return false;
    }
    struct Rule {
        const char* element;
        ReviewLimit ReviewLimits::*pair;
        ReviewLimit fallback;
    };
    static const Rule kRules[] = {
        {"review_short", &ReviewLimits::reviewShort, {5000, 30}},
        {"review_long", &ReviewLimits::reviewLong, {2000, 8}},
        {"review_long_total", &ReviewLimits::reviewLongTotal, {5000, 30}},
        {"sign_short", &ReviewLimits::signShort, {5000, 30}},
        {"sign_long", &ReviewLimits::signLong, {2000, 8}},
        {"sign_long_total", &ReviewLimits::signLongTotal, {5000, 30}},
    };
    for (const Rule& rule : kRules) {
        // Only elements at the top of the document are limits: the text has
        // no root, and one nested in another element is not among them.
        const pugi::xml_node node = document.child(rule.element);
        if (!node) {
            continue;
        }
        // Starting from the fallback rather than the current pair resets half a pair whose
        // attribute is missing, since as_string then gives an empty text that fails to parse.
        ReviewLimit value = rule.fallback;
        int number = 0;
        if (ParseConfigNumber(node.attribute("charactercount").as_string(), number)) {
            value.characterCount = number;
        }
        if (ParseConfigNumber(node.attribute("selectcount").as_string(), number)) {
            value.selectCount = number;
        }
        limits.*rule.pair = value;
    }
    return true;
}

} // namespace services
