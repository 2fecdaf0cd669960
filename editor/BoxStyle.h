#pragma once

#include "book/CBook.h"
#include "editor/NodeKey.h"

#include <cstdint>
#include <optional>
#include <string>

namespace editor {

enum class BoxShape {
    Square, // corners rounded a little: text nodes, story waits, jump boxes
    Round,  // ends rounded fully: options, branch ends, chapter ends
};

// How the box of one node of the story tree looks: its fill, its shape, the
// label above its text and how that text is set.
struct BoxStyle {
    std::uint32_t fill = 0; // 0xRRGGBB
    BoxShape shape = BoxShape::Square;
    // "第N句 " (long-form books: "第C章第N句 "), or for the box under a
    // jump node "跳转到第N句" naming the jump's target.
    std::string label;
    bool lightText = false; // label and text in white, on the dark option fill
    bool centredText = false;

    struct Context {
        bool longForm = false;
        bool centredBook = false;   // the book's texts are centred
        int flashingNode = kNoNode; // the node an animated scroll flashes
    };
    // The style of the box of node key `key`, or none when the key names no
    // item of `book`.
    static std::optional<BoxStyle> Of(const book::CBook& book, int key, const Context& context);
};

} // namespace editor
