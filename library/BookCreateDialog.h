#pragma once

#include <cstdint>
#include <string>

namespace library {

// The properties of a book the author is about to create.
struct NewBookProperties {
    std::int32_t type = 1; // 1 long serial ("长篇连载"), 0 short ("中短篇完本")
    std::string name;
    std::string penName;
    std::string label; // genre
    std::string style; // background template key
    std::string description;
    std::string cover; // empty: no cover yet
};

// The book properties dialog in its create form.
class BookCreateDialog {
public:
    virtual ~BookCreateDialog() = default;
    // Shows the form, filled with `properties` (what the author entered the
    // last time, or the proposal); on OK they hold the entered values. False
    // when the author cancelled.
    virtual bool Ask(NewBookProperties& properties) = 0;
};

} // namespace library
