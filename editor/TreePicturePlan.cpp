/*
 * Works out how the tree picture is cut: the width spans the layout's extent with both edges
 * included, the height runs down to the bottom of the last chapter's band, and Slices splits that
 * height into strips from the top.
 */
#include "editor/TreePicturePlan.h"

namespace editor {

TreePicturePlan TreePicturePlan::For(const TreeLayout& layout, int chapterCount) {
    TreePicturePlan plan;
    plan.width = layout.ExtentRight() - layout.ExtentLeft() + 1;
    const auto band = layout.ChapterBands().find(chapterCount - 1);
    // Bands are stacked one below the other, so the last chapter's band is the lowest; a height of
    // 7000 gives slices 3000, 3000 and 1000.
    plan.height = band == layout.ChapterBands().end() ? 0 : band->second.bottom;
    plan.slices = Slices(plan.height);
    return plan;
}

std::vector<int> TreePicturePlan::Slices(int height, int sliceHeight) {
    std::vector<int> slices;
    if (sliceHeight < 1) {
        return slices;
    }
    for (int top = 0; top < height; top += sliceHeight) {
        slices.push_back(height - top < sliceHeight ? height - top : sliceHeight);
    }
    return slices;
}

} // namespace editor
