/*
 * Turns an entry's three state fields into its status label; the first test that matches wins, so
 * review comes before publication.
 */
#include "editor/BookListEntry.h"

namespace editor {

std::string BookStateText(int reviewState, int published, int onlineState) {
    if (reviewState == 1) {
        return "待审核";
    }
    if (published == 1 && onlineState == 0) {
        return "待发布";
    }
    if (published == 1 && onlineState == 1) {
        return "已发布";
    }
    if (onlineState == 2) {
        return "已下线";
    }
    return "创作中";
}

} // namespace editor
