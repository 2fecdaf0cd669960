#pragma once

#include "book/CBook.h"

namespace editor {

// True when two books have the same tree: the same items in the same list
// order with the same indexes, types, chapters and action types, linked to
// the same indexes, and the same first item. Their layouts and open ends are
// then equal whatever their texts, so one made for the first serves the
// second. A book with two items under one index never counts as the same.
bool SameTreeShape(const book::CBook& a, const book::CBook& b);

} // namespace editor
