#pragma once

#include "support/ui/Rect.h"

#include <vector>

namespace editor {

// Separates the boxes of one tree row, given in placement order. The rule:
// passes over the adjacent pairs (j, j + 1) in order, repeated until a pass
// changes nothing; a pair whose overlap d = right(j) - left(j + 1) is 0 or
// more is pulled apart by moving box j + 1 right by d + 20 when j > count / 2
// and box j left by d + 20 otherwise. Only horizontal positions change.
//
// This computes exactly the result of those passes, but revisits only the
// pairs that a move has touched, so a wide row costs about its number of
// moves instead of passes times width.
void ResolveRowOverlaps(std::vector<ui::Rect>& row);

// A function that resolves one row in place (the layout takes another one for
// checking the result against the plain passes).
using RowResolver = void (*)(std::vector<ui::Rect>& row);

} // namespace editor
