#pragma once

#include "editor/TreeLayout.h"

#include <vector>

namespace editor {

// How the story tree is cut into pictures: every picture is as wide as the
// layout's extent (which the layout widens to the view), and the tree, down
// to the bottom of the last chapter's band, is cut into horizontal slices of
// at most 3000 pixels from the top.
struct TreePicturePlan {
    static constexpr int kSliceHeight = 3000;

    int width = 0;
    int height = 0;          // the tree's; 0 without chapters
    std::vector<int> slices; // each slice's height, top first

    // The plan for a layout of a book with `chapterCount` chapters.
    static TreePicturePlan For(const TreeLayout& layout, int chapterCount);
    // The slice heights of a tree `height` pixels high (none for 0 or less).
    static std::vector<int> Slices(int height, int sliceHeight = kSliceHeight);
};

} // namespace editor
