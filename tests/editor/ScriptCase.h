#pragma once

#include "editor/BookListEntry.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace editortest {

// One table row for the tree rules: a book in the notation of BookNotation.h,
// an edit script (as for `taleloom-tool edit`), what the author must have
// seen, and the book afterwards (empty: exactly as before, XML text and all).
struct ScriptCase {
    std::string name;
    std::string book;
    std::string script;
    std::vector<std::string> transcript;
    std::string after;
    std::optional<editor::BookListEntry> entry = std::nullopt; // long-form when unset
};

inline std::ostream& operator<<(std::ostream& out, const ScriptCase& c) {
    return out << c.name;
}

// Runs the case and checks transcript, resulting book and invariants.
void RunScriptCase(const ScriptCase& c);

} // namespace editortest
