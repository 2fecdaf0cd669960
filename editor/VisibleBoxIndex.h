#pragma once

#include "editor/TreeLayout.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace editor {

// Every box is drawn with its label above its layout rectangle, this far up.
inline constexpr int kLabelRaise = 12;
// Chapter bands are drawn this far above their layout rectangles.
inline constexpr int kBandRaise = 42;
// How far beyond the view painting looks for boxes whose connectors may
// cross it; longer connectors are kept in a list of their own.
inline constexpr int kNearConnector = 400;

// What of the tree lies near a vertical band of layout coordinates, so that
// painting and hit testing look only at what is visible whatever the size
// of the book: the boxes (label included), the chapter bands (where they
// are drawn) and the quick-add bars (by the bottom of their open end's box),
// each filed by horizontal stripes of 256 px, or more when a tall tree
// would need over a million stripes.
class VisibleBoxIndex {
public:
    // Forgets everything, the bars included.
    void Clear();
    // Files the boxes, bands and long connectors of `layout`; forgets the
    // bars (IndexBars files them again).
    void Rebuild(const TreeLayout& layout);
    // Files the quick-add bars: bar i hangs under the box whose bottom is
    // `anchors[i]`. Nothing is filed while no box is.
    void IndexBars(const std::vector<int>& anchors);

    // Node keys whose drawn boxes may meet [top, bottom), ascending, each
    // once: every box that does, and others of the stripes the band meets;
    // none for a band beyond every stripe.
    std::vector<int> KeysInRange(int top, int bottom) const;
    // Chapters whose drawn bands may meet [top, bottom), ascending, each
    // once. Bands above or below every box count as lying in the first or
    // last stripe, and so does a range beyond them.
    std::vector<int> ChaptersInRange(std::int64_t top, std::int64_t bottom) const;
    // The bars whose anchor lies in [top, bottom), ascending.
    std::vector<std::size_t> BarsInRange(int top, int bottom) const;
    // Boxes whose connector to their parent box spans more than
    // kNearConnector, ascending: they are drawn wherever their ends lie.
    const std::vector<int>& LongConnectors() const { return m_longConnectors; }

private:
    // Stripes of [top, bottom), clamped to the index.
    std::pair<std::size_t, std::size_t> StripeSpan(std::int64_t top, std::int64_t bottom) const;

    std::int64_t m_stripe = 256;
    std::int64_t m_stripeTop = 0;
    std::vector<std::vector<int>> m_stripes;
    std::vector<std::vector<int>> m_bandStripes;
    std::vector<std::vector<std::size_t>> m_barStripes;
    std::vector<int> m_barAnchors;
    std::vector<int> m_longConnectors;
};

} // namespace editor
