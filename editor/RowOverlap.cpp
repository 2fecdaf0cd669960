#include "editor/RowOverlap.h"

#include <numeric>

namespace editor {

void ResolveRowOverlaps(std::vector<ui::Rect>& row) {
    const int count = static_cast<int>(row.size());
    if (count < 2) {
        return;
    }
    const int half = count / 2;
    const int lastPair = count - 2;
    // A pair needs a look in a pass only when one of its boxes moved since
    // its last look: any other pair would be found apart again. Within a
    // pass, moving box j + 1 right touches pair j + 1, which the same pass
    // looks at next; moving box j left touches pair j - 1, which only the
    // next pass reaches.
    std::vector<int> current(static_cast<std::size_t>(count - 1));
    std::iota(current.begin(), current.end(), 0);
    std::vector<int> next;
    while (!current.empty()) {
        next.clear();
        std::size_t position = 0;
        int last = -1;
        bool carry = false;
        for (;;) {
            int j;
            if (carry) {
                j = last + 1;
                carry = false;
                if (position < current.size() && current[position] == j) {
                    ++position;
                }
            } else if (position < current.size()) {
                j = current[position++];
            } else {
                break;
            }
            last = j;
            ui::Rect& left = row[static_cast<std::size_t>(j)];
            ui::Rect& right = row[static_cast<std::size_t>(j) + 1];
            const int overlap = left.right - right.left;
            if (overlap < 0) {
                continue;
            }
            const int shift = overlap + 20;
            if (j > half) {
                right.left += shift;
                right.right += shift;
                carry = j + 1 <= lastPair;
            } else {
                left.left -= shift;
                left.right -= shift;
                if (j > 0) {
                    next.push_back(j - 1);
                }
            }
        }
        current.swap(next);
    }
}

} // namespace editor
